// Size limits per kind, and the line and the page's word for every file that
// cannot be opened.
#include "fakes/FakeServices.h"
#include "files/OpenFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Outcome = platform::FileRead::Outcome;

// Checks how sizes are worded, and what opening a file for the page does when the file is refused,
// cannot be read or opens. The opening tests set up a fake desktop's file answers by path, run the
// open call, and compare the log lines and what a recording page received. Refusals reach the log
// as a sentence and the page as JSON built around the same reason. Limits are worded in binary
// units and file sizes in decimal ones, so both can stand in one message.
TEST(FileSizes, AreShownInDecimalUnitsAndLimitsInBinaryOnes)
{
    // Values sit on both sides of each change of wording. 999'949 is 999.949 kB and shows as 999.9
    // kB, while 999'950 would round to 1000.0 kB and so moves up to 1 MB. A zero decimal is
    // dropped, and only exactly one byte is singular.
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } sizes[] = {
        {0, "0 bytes"}, {1, "1 byte"}, {999, "999 bytes"}, {1000, "1 kB"}, {1536, "1.5 kB"},
        {999'949, "999.9 kB"}, {999'950, "1 MB"}, {40'000'000'000, "40 GB"}, {42'949'672'960, "42.9 GB"},
        {UINT64_MAX, "18.4 EB"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(files::formatFileSize(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(files::formatSizeLimit(files::kProjectSizeLimit), "1 GiB");
    EXPECT_EQ(files::formatSizeLimit(files::kPictureSizeLimit), "256 MiB");
    EXPECT_EQ(files::formatSizeLimit(1536), "1.5 KiB");
}

class OpenFileTest : public ::testing::Test {
protected:
    // Keeps what the page is sent in arrival order; the callbacks these tests do not look at are
    // left empty.
    struct Page final : webhost::PageCallbacks {
        void sendFileContentToJavaScript(std::string content) override { files.push_back(std::move(content)); }
        void sendImageToJavaScript(std::string dataURL) override { images.push_back(std::move(dataURL)); }
        void sendPasteContentToJavaScript(std::string) override {}
        void sendSaveResultToJavaScript(std::string) override {}
        void sendOpenResultToJavaScript(std::string json) override { openResults.push_back(std::move(json)); }
        void sendPasteResultToJavaScript(std::string) override {}
        void sendDocumentFileToJavaScript(std::string) override {}
        std::vector<std::string> files, images, openResults;
    };
    fakes::FakeDesktop desktop;
    std::shared_ptr<Page> page = std::make_shared<Page>();
};

// Every refusal is a line and a word to the page, which shows it; nothing is
// delivered and nothing is read of what is not a file or too large.
TEST_F(OpenFileTest, RefusesWhatIsNotAFileOrTooLargeWithALineAndAWordToThePage)
{
    desktop.files.refusals["/d/fifo.json"] = Outcome::NotRegularFile;
    desktop.files.refusals["/d/folder.json"] = Outcome::Folder;
    // Only a size is set, with no contents, so the refusal has to come from the reported size.
    desktop.files.reportedSizes["/d/big.json"] = 40'000'000'000;
    // 300'000'000 is over the picture limit of 256 MiB, which is 268'435'456 bytes, but under the
    // project limit, so this case also shows that the limit follows the kind.
    desktop.files.reportedSizes["/d/huge.png"] = 300'000'000;
    desktop.files.contents["/d/small.png"] = "PNG";
    desktop.files.reportedSizes["/d/small.png"] = 3;
    // The display name differs from the path's own name, which shows that the log line uses the
    // latter and the JSON the former.
    desktop.files.displayNames["/d/fifo.json"] = "fifo\uFFFD.json";
    const struct {
        const char* path;
        files::OpenKind kind;
        const char* line;
        const char* json;
    } cases[] = {
        {"/d/fifo.json", files::OpenKind::Project,
         "❌ Cannot open fifo.json: it is a device, a pipe or a socket, not a file",
         R"({"kind":"open","status":"failed","name":"fifo�.json","error":"it is a device, a pipe or a socket, not a file"})"},
        {"/d/folder.json", files::OpenKind::Project, "❌ Cannot open folder.json: it is a folder, not a file",
         R"({"kind":"open","status":"failed","name":"folder.json","error":"it is a folder, not a file"})"},
        {"/d/big.json", files::OpenKind::Project,
         "❌ Cannot open big.json: 40 GB is larger than the 1 GiB a project may be",
         R"({"kind":"open","status":"failed","name":"big.json","error":"40 GB is larger than the 1 GiB a project may be"})"},
        {"/d/huge.png", files::OpenKind::Picture,
         "❌ Cannot open huge.png: 300 MB is larger than the 256 MiB a picture may be",
         R"({"kind":"open","status":"failed","name":"huge.png","error":"300 MB is larger than the 256 MiB a picture may be"})"},
        {"/d/gone.png", files::OpenKind::Picture, "❌ Error reading image: No such file or directory",
         R"({"kind":"open","status":"failed","name":"gone.png","error":"No such file or directory"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The log and the open results start empty in each round because ElementsAre matches the
        // whole list.
        desktop.log.lines.clear();
        page->openResults.clear();
        bool done = false;
        files::openForPage(desktop.services, page, c.path, c.kind, nullptr, [&] { done = true; });
        // The callback must run for a refusal or a failed read too, or a caller waiting on it
        // would never go on.
        EXPECT_TRUE(done);
        EXPECT_THAT(desktop.log.lines, ElementsAre(c.line));
        EXPECT_THAT(page->openResults, ElementsAre(c.json));
    }
    // These two lists are not cleared in the loop, so one check covers all the cases above.
    EXPECT_THAT(page->files, IsEmpty());
    EXPECT_THAT(page->images, IsEmpty());

    desktop.log.lines.clear();
    files::openForPage(desktop.services, page, "/d/small.png", files::OpenKind::Picture);
    EXPECT_THAT(desktop.log.lines, ElementsAre("✅ Image loaded: small.png"));
    // UE5H is base64 for the three bytes "PNG".
    EXPECT_THAT(page->images, ElementsAre("data:image/png;base64,UE5H"));
    EXPECT_THAT(desktop.files.readsAs.back(), platform::ReadAs::Bytes);
}

TEST(FileRefusals, GrowingPastTheLimitWhileReadIsSaidSo)
{
    // A size of 0 cannot itself be over the limit, so the wording speaks of growth during the read
    // instead of naming a size.
    EXPECT_EQ(files::refusalReason({.outcome = Outcome::TooLarge, .size = 0}, files::OpenKind::Project),
              "it grew larger than the 1 GiB a project may be while it was read");
    // A successful read has no refusal, and neither has a failed one: that is reported with the
    // read's own error, as for gone.png above.
    EXPECT_FALSE(files::refusalReason({.outcome = Outcome::Read}, files::OpenKind::Project));
    EXPECT_FALSE(files::refusalReason({.outcome = Outcome::Failed}, files::OpenKind::Picture));
}

} // namespace
