// Save follows the document's file: a file opened or saved once is written
// again without a dialog while it is as the app left it, named by a token the
// page holds (never a path); a changed or removed file is not overwritten; a
// folder save asks before it replaces files.
#include "fakes/FakeServices.h"
#include "files/DataUrl.h"
#include "files/FileServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using platform::PanelResponse;
using platform::Value;
using platform::ValueDict;
using platform::ValueList;

// Stands in for the page. File and content messages go into one list, each with a prefix, so a
// test can check which came first. Save results have a list of their own, so they can be indexed
// without counting the other messages. The remaining callbacks drop their text, as no test here
// looks at it.
class RecordingPage final : public webhost::PageCallbacks {
public:
    void sendFileContentToJavaScript(std::string content) override { calls.push_back("content " + content); }
    void sendImageToJavaScript(std::string) override {}
    void sendPasteContentToJavaScript(std::string) override {}
    void sendSaveResultToJavaScript(std::string resultJson) override { saveResults.push_back(std::move(resultJson)); }
    void sendDocumentFileToJavaScript(std::string fileJson) override { calls.push_back("file " + fileJson); }
    void sendOpenResultToJavaScript(std::string) override {}
    void sendPasteResultToJavaScript(std::string) override {}
    std::vector<std::string> calls;
    std::vector<std::string> saveResults;
};

// Text goes in as a data URL the way a save request carries it, so the byte count in the log is
// the length of the text itself: {"new":2} gives 9.
std::string dataURL(std::string_view text)
{
    return files::makeDataURL("application/json", platform::Bytes(text.begin(), text.end()));
}

// Builds the body of a save request. A mode or token that is not given leaves its key out
// altogether, which differs from sending an empty string. The filename is fixed and unlike the
// names of the files the tests open, so a check can tell whether a name came from the request or
// from the document's file.
Value save(const std::string& text, std::optional<std::string> mode, std::optional<std::string> token = {})
{
    ValueDict body {{"filename", Value("Stored Name.json")}, {"data", Value(dataURL(text))}};
    if (mode)
        body["document"] = Value(*mode);
    if (token)
        body["file"] = Value(*token);
    return Value(std::move(body));
}

// The token in a JSON text the page was given: 32 hexadecimal digits after
// "file":". (Found by hand: GCC 12 warns inside std::regex in the sanitizer
// build, where warnings are errors.)
std::string tokenIn(const std::string& json)
{
    const std::string key = "\"file\":\"";
    const std::size_t at = json.find(key);
    // With fewer than 32 characters left, substr returns what there is and the length check below
    // rejects it. A shorter value followed by more text would bring its closing quote along and
    // fail the digit check.
    std::string token = at == std::string::npos ? std::string() : json.substr(at + key.size(), 32);
    // The order matters: compare throws when its position lies past the end, and only a full
    // 32-character token proves that it does not. The closing quote is checked so that a longer
    // value is not cut to 32 digits and accepted.
    const bool hex = token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos
        && json.compare(at + key.size() + 32, 1, "\"") == 0;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. The
    // caller gets an empty token after the failure is recorded.
    EXPECT_TRUE(hex) << json;
    return hex ? token : std::string();
}

class DocumentSaveTest : public ::testing::Test {
protected:
    fakes::FakeDesktop desktop;
    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
    // Must stay declared after desktop and page: members are initialised in the order of
    // declaration, and this one is built from both.
    files::FileServices services {desktop.services, page};

    // Plants the file, opens it and returns the token the page was told. The file message comes
    // just before the content message, so it is the last but one. The main queue is not run here,
    // so both must have been sent by the time openFile returns. With fewer than two messages the
    // index wraps round and at throws.
    std::string open(const std::filesystem::path& path, const std::string& text)
    {
        desktop.files.contents[path] = text;
        services.openFile(path);
        return tokenIn(page->calls.at(page->calls.size() - 2));
    }
    // Sends one save request and runs the work it queued, so that its effects can be checked on
    // return. Only the log is cleared first: panels, alerts and save results pile up from one
    // request to the next, which is why tests index them or take the last.
    void request(const Value& body)
    {
        desktop.log.lines.clear();
        services.handleNativeDownload(body);
        desktop.mainQueue.runAll();
    }
};

TEST_F(DocumentSaveTest, AnOpenedProjectIsSavedBackToItsFileWithoutADialog)
{
    const std::string token = open("/home/user/other.json", "{\"old\":1}");
    // The page hears which file the text comes from, by base name and token, before the text.
    EXPECT_THAT(page->calls, ElementsAre(R"(file {"name":"other.json","file":")" + token + "\"}",
                                         "content {\"old\":1}"));

    // The request still says "Stored Name.json"; the token alone decides that other.json is
    // written.
    request(save("{\"new\":2}", "save", token));
    EXPECT_THAT(desktop.panels.saves, IsEmpty());
    EXPECT_EQ(desktop.files.contents.at("/home/user/other.json"), "{\"new\":2}");
    EXPECT_THAT(desktop.files.writes, ::testing::Contains(std::filesystem::path("/home/user/other.json")));
    EXPECT_FALSE(desktop.files.contents.contains("/home/user/Stored Name.json")) << "no second file beside the first";
    EXPECT_THAT(desktop.log.lines, ElementsAre("📥 Native download requested: Stored Name.json", "✅ Decoded 9 bytes",
                                               "✅ File saved to: /home/user/other.json"));
    // The result hands back the token the request came with, so the page can go on using it for
    // the next save.
    EXPECT_THAT(page->saveResults,
                ElementsAre(R"({"kind":"file","status":"saved","name":"other.json","file":")" + token + "\"}"));

    // Its own write does not count as a change by another program.
    request(save("{\"new\":3}", "save", token));
    EXPECT_EQ(desktop.files.contents.at("/home/user/other.json"), "{\"new\":3}");
    EXPECT_THAT(desktop.alerts.shown, IsEmpty());
}

TEST_F(DocumentSaveTest, TheFirstSaveAsksWhereAndTheFileChosenBecomesTheDocuments)
{
    // Without a token there is no file to follow, so the dialog opens with the name from the
    // request.
    request(save("one", "save"));
    ASSERT_EQ(desktop.panels.saves.size(), 1u);
    EXPECT_EQ(desktop.panels.saves[0].options.suggestedName, "Stored Name.json");
    // The test plays the user by calling the completion the fake panel kept. The file is written
    // and the page told before it returns, so no queue run is needed before the checks.
    desktop.panels.saves[0].completion(PanelResponse::OK, "/home/user/plan.json");
    ASSERT_EQ(page->saveResults.size(), 1u);
    const std::string token = tokenIn(page->saveResults[0]);
    EXPECT_THAT(page->saveResults[0], HasSubstr(R"("name":"plan.json")"));

    // A token from a save result works just like one from opening a file.
    request(save("two", "save", token));
    EXPECT_EQ(desktop.panels.saves.size(), 1u) << "no dialog the second time";
    EXPECT_EQ(desktop.files.contents.at("/home/user/plan.json"), "two");

    // Save As starts from the document's file name and makes the new file the document's.
    request(save("three", "saveAs", token));
    ASSERT_EQ(desktop.panels.saves.size(), 2u);
    EXPECT_EQ(desktop.panels.saves[1].options.suggestedName, "plan.json");
    EXPECT_EQ(desktop.panels.saves[1].options.initialFolder, std::filesystem::path("/home/user"));
    EXPECT_EQ(desktop.panels.saves[0].options.initialFolder, std::nullopt) << "a first save starts where the desktop likes";
    desktop.panels.saves[1].completion(PanelResponse::OK, "/home/user/copy.json");
    const std::string copy = tokenIn(page->saveResults.back());
    // Each file has its own token. The old one is not moved to copy.json, and plan.json keeps what
    // the second save wrote.
    EXPECT_NE(copy, token);
    EXPECT_EQ(desktop.files.contents.at("/home/user/plan.json"), "two");
    EXPECT_EQ(desktop.files.contents.at("/home/user/copy.json"), "three");

    // A cancelled Save As leaves the document where it was.
    request(save("four", "saveAs", copy));
    desktop.panels.saves.back().completion(PanelResponse::Cancel, std::nullopt);
    // The result names no file and carries no token, so the page has nothing to replace the ones
    // it holds with.
    EXPECT_EQ(page->saveResults.back(), R"({"kind":"file","status":"cancelled"})");
}

TEST_F(DocumentSaveTest, ATokenTheAppNeverGaveGoesThroughTheDialog)
{
    open("/home/user/other.json", "x");
    // The token has the right form, 32 hexadecimal digits, so it is refused for being unknown and
    // not for being malformed.
    request(save("y", "save", "0123456789abcdef0123456789abcdef"));
    ASSERT_EQ(desktop.panels.saves.size(), 1u);
    EXPECT_EQ(desktop.files.contents.at("/home/user/other.json"), "x");
}

// A "document" value other than the two saves is ignored like an unknown key:
// the bytes are saved as an export, through the dialog, and the document's
// file is neither written nor handed out.
TEST_F(DocumentSaveTest, AnUnknownDocumentModeIsIgnored)
{
    const std::string token = open("/home/user/other.json", "x");
    // "Save" shows that the mode is compared with its case, and the empty string that a key
    // without a value is not taken for a save.
    for (const char* mode : {"overwrite", "Save", ""}) {
        SCOPED_TRACE(mode);
        // The three modes share one fixture, so what the last one left is removed; the checks
        // below count on index 0 and on a list of one.
        desktop.panels.saves.clear();
        page->saveResults.clear();
        request(save("y", mode, token));
        EXPECT_THAT(desktop.log.lines, ElementsAre("📥 Native download requested: Stored Name.json", "✅ Decoded 1 bytes"));
        ASSERT_EQ(desktop.panels.saves.size(), 1u);
        EXPECT_EQ(desktop.panels.saves[0].options.suggestedName, "Stored Name.json");
        desktop.panels.saves[0].completion(PanelResponse::OK, "/home/user/export.json");
        EXPECT_EQ(desktop.files.contents.at("/home/user/export.json"), "y");
        EXPECT_EQ(desktop.files.contents.at("/home/user/other.json"), "x");
        // The whole text is compared: an export's result has no "file" key, although the request
        // carried a valid token.
        EXPECT_THAT(page->saveResults, ElementsAre(R"({"kind":"file","status":"saved","name":"export.json"})"));
    }
}

TEST_F(DocumentSaveTest, AFileChangedOrRemovedBehindTheAppsBackIsNotOverwritten)
{
    struct Case {
        const char* name;
        bool removed;
        std::string line;
        std::string question;
    };
    const Case cases[] = {
        {"changed", false, "❌ Not saved over /home/user/other.json: another program changed it",
         "“other.json” was changed by another program"},
        {"removed", true, "❌ Not saved over /home/user/other.json: it is no longer there", "“other.json” is no longer there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a desktop of its own, since the file is changed or removed and the alerts
        // and panels are counted.
        fakes::FakeDesktop fresh;
        auto owner = std::make_shared<RecordingPage>();
        files::FileServices fileServices {fresh.services, owner};
        fresh.files.contents["/home/user/other.json"] = "mine";
        fileServices.openFile("/home/user/other.json");
        const std::string token = tokenIn(owner->calls.at(0));
        if (c.removed)
            fresh.files.contents.erase("/home/user/other.json");
        else
            fresh.files.changeBehindTheAppsBack("/home/user/other.json", "theirs");

        // The numbers are positions in the alert's buttons: 1 is Cancel, 0 is Save As…. Cancel
        // goes first, so the second pass also shows that the token still works after it and that
        // the question is asked again. The checks after the loop rely on this order.
        for (int button : {1, 0}) {
            fileServices.handleNativeDownload(save("ours", "save", token));
            fresh.mainQueue.runAll();
            // The log is not cleared between the two passes, so the line is looked for among the
            // others.
            EXPECT_THAT(fresh.log.lines, ::testing::Contains(c.line));
            ASSERT_FALSE(fresh.alerts.shown.empty());
            const auto& alert = fresh.alerts.shown.back().content;
            EXPECT_EQ(alert.messageText, c.question);
            EXPECT_THAT(alert.buttons, ElementsAre("Save As…", "Cancel"));
            // A removed file has no entry and at would throw, so an empty string stands for it.
            // Either way the file must be as the other program left it while the question is open.
            EXPECT_EQ(fresh.files.contents.count("/home/user/other.json") ? fresh.files.contents.at("/home/user/other.json") : "",
                      c.removed ? "" : "theirs");
            fresh.alerts.respond(fresh.alerts.shown.size() - 1, button);
        }
        // Cancel told the page; Save As opened the dialog at the file's name.
        EXPECT_EQ(owner->saveResults.at(0), R"({"kind":"file","status":"cancelled"})");
        // Two requests but one panel: Cancel opened none.
        ASSERT_EQ(fresh.panels.saves.size(), 1u);
        EXPECT_EQ(fresh.panels.saves[0].options.suggestedName, "other.json");
        EXPECT_EQ(fresh.panels.saves[0].options.initialFolder, std::filesystem::path("/home/user"));
        // Choosing the same path in the dialog is the user's consent, so the file is now written
        // even though another program had changed it.
        fresh.panels.saves[0].completion(PanelResponse::OK, "/home/user/other.json");
        EXPECT_EQ(fresh.files.contents.at("/home/user/other.json"), "ours");
    }
}

// A document restored at the next start still knows its file: the tokens
// outlive the run, paths with tabs and line feeds included.
TEST_F(DocumentSaveTest, TokensAreRememberedBetweenRuns)
{
    // The name holds a real tab and a real line feed, which separate the fields and lines of the
    // state file, and a backslash.
    const std::filesystem::path odd = "/home/user/a\tb\\c\nd.json";
    const std::string token = open(odd, "x");
    fakes::FakeLog nextLog;
    auto nextPage = std::make_shared<RecordingPage>();
    // A second set of services over the same fake files, with a new page. The token can reach it
    // only through the state file the first one wrote.
    files::FileServices nextRun {desktop.services, nextPage};
    desktop.log.lines.clear();
    nextRun.handleNativeDownload(save("y", "save", token));
    desktop.mainQueue.runAll();
    EXPECT_THAT(desktop.panels.saves, IsEmpty());
    EXPECT_EQ(desktop.files.contents.at(odd), "y");
    EXPECT_FALSE(desktop.files.contents.at("/state/tarnwick/document-files").empty());
}

TEST_F(DocumentSaveTest, AFolderSaveAsksOnceBeforeItReplacesFiles)
{
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        // No value means that no question is expected. Otherwise it is the answer given: 0 is
        // Replace, 1 is Cancel, and -1 closes the alert without a button.
        std::optional<int> button;
        std::string question;
        std::string result;
        // Files that cannot be written: one that is not replaced is not counted as replaced.
        std::vector<std::string> failing = {};
    };
    // In "two, one not writable", a.png fails and b.png and c.png are written, so 2 of 3 are
    // saved; of the two existing files only b.png was replaced, hence 1. In the last case nothing
    // was replaced, and the key is left out instead of being 0.
    const Case cases[] = {
        {"none there", {}, std::nullopt, "",
         R"({"kind":"batch","status":"saved","saved":3,"total":3,"folder":"exports"})"},
        {"two, replaced", {"a.png", "b.png"}, 0, "Replace 2 existing files in “exports”?",
         R"({"kind":"batch","status":"saved","saved":3,"total":3,"replaced":2,"folder":"exports"})"},
        {"one, kept", {"c.png"}, 1, "Replace 1 existing file in “exports”?", R"({"kind":"batch","status":"cancelled"})"},
        {"dismissed", {"c.png"}, -1, "Replace 1 existing file in “exports”?", R"({"kind":"batch","status":"cancelled"})"},
        {"two, one not writable", {"a.png", "b.png"}, 0, "Replace 2 existing files in “exports”?",
         R"({"kind":"batch","status":"saved","saved":2,"total":3,"replaced":1,"folder":"exports","error":"read-only"})",
         {"a.png"}},
        {"one, not writable", {"b.png"}, 0, "Replace 1 existing file in “exports”?",
         R"({"kind":"batch","status":"saved","saved":2,"total":3,"folder":"exports","error":"read-only"})", {"b.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeDesktop fresh;
        for (const std::string& name : c.existing)
            fresh.files.contents["/home/u/exports/" + name] = "old";
        // The second text of the error is the one that turns up in the result the page gets.
        for (const std::string& name : c.failing)
            fresh.files.writeFailures["/home/u/exports/" + name] = platform::Error {"Permission denied", "read-only"};
        auto owner = std::make_shared<RecordingPage>();
        files::FileServices fileServices {fresh.services, owner};
        ValueList entries;
        for (const char* name : {"a.png", "b.png", "c.png", "a.png"}) {
            ValueDict entry;
            entry.emplace("filename", std::string(name));
            // Each file's content is its own name, so the check at the end can tell a replaced
            // file from one that still holds "old".
            entry.emplace("data", dataURL(name));
            entries.emplace_back(std::move(entry));
        }
        ValueDict body;
        // The last entry is left off, so the request holds a.png, b.png and c.png: the total of 3
        // in the saved results.
        body["files"] = Value(ValueList(entries.begin(), entries.end() - 1));
        fileServices.handleNativeBatchDownload(Value(std::move(body)));
        fresh.mainQueue.runAll();
        // Existing files can only be looked for once the folder is known, so the question comes
        // after this answer.
        fresh.panels.opens.at(0).completion(PanelResponse::OK, "/home/u/exports");
        if (!c.button) {
            EXPECT_THAT(fresh.alerts.shown, IsEmpty());
        } else {
            ASSERT_EQ(fresh.alerts.shown.size(), 1u);
            EXPECT_EQ(fresh.alerts.shown[0].content.messageText, c.question);
            EXPECT_THAT(fresh.alerts.shown[0].content.buttons, ElementsAre("Replace", "Cancel"));
            EXPECT_THAT(owner->saveResults, IsEmpty()) << "nothing is written or told before the answer";
            EXPECT_THAT(fresh.files.writes, IsEmpty());
            fresh.alerts.respond(0, *c.button);
        }
        EXPECT_THAT(owner->saveResults, ElementsAre(c.result));
        // Only no question at all or Replace leads to writing; Cancel and dismissal both leave the
        // old files alone.
        const bool written = !c.button || *c.button == 0;
        for (const std::string& name : c.existing) {
            const bool fails = std::find(c.failing.begin(), c.failing.end(), name) != c.failing.end();
            EXPECT_EQ(fresh.files.contents.at("/home/u/exports/" + name), written && !fails ? name : "old");
        }
    }
}

} // namespace
