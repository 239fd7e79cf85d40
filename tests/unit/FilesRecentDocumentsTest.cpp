// The recent projects: opened and saved projects join the desktop's list, and
// the page's Open Recent list names them by token, with their previews, and
// opens and removes them through those tokens only.
#include "fakes/FakeServices.h"
#include "files/DataUrl.h"
#include "files/FileServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::Value;
using platform::ValueDict;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keeps the two kinds of message these tests read, project texts and recent lists, in arrival
// order; the other messages are dropped.
class RecordingPage final : public webhost::PageCallbacks {
public:
    void sendFileContentToJavaScript(std::string content) override { contents.push_back(std::move(content)); }
    void sendImageToJavaScript(std::string) override {}
    void sendPasteContentToJavaScript(std::string) override {}
    void sendSaveResultToJavaScript(std::string) override {}
    void sendDocumentFileToJavaScript(std::string) override {}
    void sendOpenResultToJavaScript(std::string) override {}
    void sendPasteResultToJavaScript(std::string) override {}
    void sendRecentFilesToJavaScript(std::string json) override { lists.push_back(std::move(json)); }
    std::vector<std::string> contents, lists;
};

// The token the list gives the file of that name.
std::string tokenOf(const std::string& list, const std::string& name)
{
    // The match needs name and token side by side at the start of an entry: for plan.json it looks
    // for {"name":"plan.json","token":" and takes the 32 characters after it. A name that is not
    // in the list gives an empty string, so a length check tells a missing entry.
    const std::string key = R"({"name":")" + name + R"(","token":")";
    const std::size_t at = list.find(key);
    return at == std::string::npos ? std::string() : list.substr(at + key.size(), 32);
}

class RecentDocumentsTest : public ::testing::Test {
protected:
    fakes::FakeDesktop desktop;
    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
    files::FileServices services {desktop.services, page};

    // An empty dictionary asks for the list alone. The page may have been sent several lists by
    // then, so the newest one is returned.
    std::string list(Value body = Value(ValueDict {}))
    {
        services.handleNativeRecent(body);
        return page->lists.empty() ? std::string() : page->lists.back();
    }
};

TEST_F(RecentDocumentsTest, OpenedProjectsJoinTheListNewestFirstWithTheirPreviews)
{
    const platform::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0, 8, 0, 0, 0, 4, 8, 6, 0, 0, 0};
    const std::string preview = files::makeDataURL("image/png", png);
    desktop.files.contents["/home/ann/plan.json"] = "{}";
    desktop.files.contents["/home/ann/flow.json"] = "{}";
    services.openFile("/home/ann/plan.json");
    services.openFile("/home/ann/flow.json");
    ASSERT_EQ(desktop.recentFiles.files.size(), 2u);
    EXPECT_EQ(desktop.recentFiles.files[0].path, "/home/ann/flow.json");
    // The head stops right after the preview's closing quote, with no closing brace, so the
    // preview has to be found in JSON that is cut short. Index 1 is plan.json, because flow.json
    // was opened later and stands first.
    desktop.recentFiles.files[1].head = R"({"format":"tarnwick-project","version":3,"preview":")" + preview + "\"";
    // A missing file stays in the list, with exists false and a null preview.
    desktop.recentFiles.files[0].exists = false;

    const std::string shown = list();
    EXPECT_EQ(shown.find("/home/ann"), std::string::npos) << "the page never sees a path";
    const std::string flow = tokenOf(shown, "flow.json");
    const std::string plan = tokenOf(shown, "plan.json");
    ASSERT_EQ(flow.size(), 32u) << shown;
    ASSERT_EQ(plan.size(), 32u) << shown;
    EXPECT_EQ(shown, R"({"files":[{"name":"flow.json","token":")" + flow + R"(","exists":false,"preview":null},)"
                         R"({"name":"plan.json","token":")" + plan + R"(","exists":true,"preview":")" + preview + "\"}]}");
}

TEST_F(RecentDocumentsTest, ATokenOpensItsProjectAndRemovesItFromTheList)
{
    desktop.files.contents["/home/ann/plan.json"] = R"({"format":"tarnwick-project"})";
    services.openFile("/home/ann/plan.json");
    // Opening by path has already sent the text once; clearing leaves just what the token sends.
    page->contents.clear();
    const std::string token = tokenOf(list(), "plan.json");

    services.handleNativeRecent(Value(ValueDict {{"open", Value(token)}}));
    EXPECT_THAT(page->contents, ElementsAre(R"({"format":"tarnwick-project"})"));

    // The token still works after it was used to open, and the removal sends the page a fresh list
    // without being asked.
    services.handleNativeRecent(Value(ValueDict {{"remove", Value(token)}}));
    EXPECT_THAT(desktop.recentFiles.files, IsEmpty());
    EXPECT_EQ(page->lists.back(), R"({"files":[]})");
}

TEST_F(RecentDocumentsTest, ATokenTheAppNeverGaveOpensNothing)
{
    // The file is there to be read, so a token taken as a path would show up in the reads and the
    // contents.
    desktop.files.contents["/etc/passwd"] = "root:x:0:0";
    for (const char* token : {"", "../../etc/passwd", "/etc/passwd", "00000000000000000000000000000000"}) {
        SCOPED_TRACE(token);
        services.handleNativeRecent(Value(ValueDict {{"open", Value(token)}}));
        EXPECT_EQ(desktop.log.lines.back(), "❌ Unknown recent file");
    }
    // A token that is not a string opens nothing either.
    services.handleNativeRecent(Value(ValueDict {{"open", Value(3)}}));
    EXPECT_THAT(page->contents, IsEmpty());
    EXPECT_THAT(desktop.files.reads, IsEmpty());
}

} // namespace
