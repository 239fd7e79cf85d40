// The four file handlers against the fake desktop: body checks, panels,
// writes and reads, and the exact order of their log lines.
#include "PictureFixtures.h"
#include "fakes/FakeServices.h"
#include "files/DataUrl.h"
#include "files/FileServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using platform::PanelResponse;
using platform::Value;
using platform::ValueDict;
using platform::ValueList;

// Files each message under its own kind, in arrival order, so a test can check both what was sent
// and that nothing else was. Paste results are dropped.
class RecordingPage final : public webhost::PageCallbacks {
public:
    void sendFileContentToJavaScript(std::string content) override { fileContents.push_back(std::move(content)); }
    void sendImageToJavaScript(std::string dataURL) override { images.push_back(std::move(dataURL)); }
    void sendPasteContentToJavaScript(std::string content) override { pastes.push_back(std::move(content)); }
    void sendSaveResultToJavaScript(std::string resultJson) override { saveResults.push_back(std::move(resultJson)); }
    void sendDocumentFileToJavaScript(std::string fileJson) override { documentFiles.push_back(std::move(fileJson)); }
    void sendOpenResultToJavaScript(std::string resultJson) override { openResults.push_back(std::move(resultJson)); }
    void sendPasteResultToJavaScript(std::string) override {}
    void sendDroppedPictureToJavaScript(std::string json) override { droppedPictures.push_back(std::move(json)); }
    std::vector<std::string> fileContents;
    std::vector<std::string> droppedPictures;
    std::vector<std::string> images;
    std::vector<std::string> pastes;
    std::vector<std::string> saveResults;
    std::vector<std::string> documentFiles;
    std::vector<std::string> openResults;
};

Value download(const std::string& name, const std::string& data)
{
    return Value(ValueDict {{"filename", Value(name)}, {"data", Value(data)}});
}

// A missing argument leaves its key out altogether. The batch handler skips an entry that lacks a
// key, but rejects the whole batch when an entry holds a value of the wrong type, so the invalid
// cases build those entries by hand.
Value entry(std::optional<std::string> name, std::optional<std::string> data)
{
    ValueDict dict;
    if (name)
        dict["filename"] = Value(*name);
    if (data)
        dict["data"] = Value(*data);
    return Value(std::move(dict));
}

Value batch(ValueList entries) { return Value(ValueDict {{"files", Value(std::move(entries))}}); }

std::string dataURL(std::string_view text)
{
    // The type is deliberately neutral: where a panel offers a file type in these tests, it comes
    // from the file's name, not from this type.
    return files::makeDataURL("application/octet-stream", platform::Bytes(text.begin(), text.end()));
}

// Members are initialised in declaration order, so desktop and page have to stand before services,
// which is built from both. Work queued by a handler waits in desktop.mainQueue until runAll, and
// a panel then waits in desktop.panels until the test calls its completion, so a test can look at
// the state between request, panel and answer.
class FileServicesTest : public ::testing::Test {
protected:
    fakes::FakeDesktop desktop;
    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
    files::FileServices services {desktop.services, page};

    const std::vector<std::string>& log() { return desktop.log.lines; }

    // The size check does not stop the test, so at(0) is used: with no panel it throws instead of
    // reading past the end. The reference points into the saves list and is good only while that
    // list is not changed.
    fakes::FakePanels::SaveRequest& onlySave()
    {
        EXPECT_EQ(desktop.panels.saves.size(), 1u);
        return desktop.panels.saves.at(0);
    }
    // Works like onlySave. Tests that ask for several panels in a loop clear the opens list before
    // each round, or the size check here would fail from the second round on.
    fakes::FakePanels::OpenRequest& onlyOpen()
    {
        EXPECT_EQ(desktop.panels.opens.size(), 1u);
        return desktop.panels.opens.at(0);
    }
};

// One malformed body with the name its test gets, shared by the download and the batch suites.
// PrintTo makes a failure show that name instead of a dump of the value.
struct InvalidBodyCase {
    const char* name;
    Value body;
    friend void PrintTo(const InvalidBodyCase& c, std::ostream* os) { *os << c.name; }
};

class InvalidDownloadTest : public FileServicesTest, public ::testing::WithParamInterface<InvalidBodyCase> {};

TEST_P(InvalidDownloadTest, IsRejectedWithOneLineAndNoPanel)
{
    services.handleNativeDownload(GetParam().body);
    EXPECT_THAT(log(), ElementsAre("❌ Invalid download message"));
    // Running the queue after the log check brings out a panel that the handler might have queued
    // in spite of the rejection.
    desktop.mainQueue.runAll();
    EXPECT_THAT(desktop.panels.saves, IsEmpty());
}

// The first three bodies carry a good filename and good data and fail just because a third key
// holds something other than a string, so a download body must be a dictionary with string values
// throughout. The rest miss a key or are not a dictionary. The last argument turns each name into
// part of the test's name, so names must be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Bodies, InvalidDownloadTest, ::testing::Values(
    InvalidBodyCase {"NumberUnderThirdKey",
                     Value(ValueDict {{"filename", Value("a.png")}, {"data", Value("data:,QUJD")}, {"size", Value(3)}})},
    InvalidBodyCase {"NullUnderThirdKey",
                     Value(ValueDict {{"filename", Value("a.png")}, {"data", Value("data:,QUJD")}, {"x", Value()}})},
    InvalidBodyCase {"NestedUnderThirdKey",
                     Value(ValueDict {{"filename", Value("a.png")}, {"data", Value("data:,QUJD")}, {"x", Value(ValueList {})}})},
    InvalidBodyCase {"NumberName", Value(ValueDict {{"filename", Value(1)}, {"data", Value("data:,QUJD")}})},
    InvalidBodyCase {"EmptyDictionary", Value(ValueDict {})},
    InvalidBodyCase {"NoData", Value(ValueDict {{"filename", Value("a.png")}})},
    InvalidBodyCase {"NoName", Value(ValueDict {{"data", Value("data:,QUJD")}})},
    InvalidBodyCase {"String", Value("data:,QUJD")},
    InvalidBodyCase {"Array", Value(ValueList {Value("a.png"), Value("data:,QUJD")})},
    InvalidBodyCase {"Null", Value()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileServicesTest, UndecodableDataLogsTheRequestThenTheFailure)
{
    // In order: no data: prefix, a space inside the base64, a line break inside it, and three
    // characters where base64 comes in groups of four. The decoder is strict and does not skip
    // white space or fill in padding.
    for (const char* data : {"QUJD", "data:;base64,QU DQUJD", "data:;base64,QUJ\nQUJD", "data:;base64,QUI"}) {
        desktop.log.lines.clear();
        services.handleNativeDownload(download("a.png", data));
        EXPECT_THAT(log(), ElementsAre("📥 Native download requested: a.png", "❌ Failed to decode data URL")) << data;
    }
    // Decoding happens in the handler, before anything is queued, so bad data can never lead to a
    // panel.
    EXPECT_THAT(desktop.mainQueue.tasks, IsEmpty());
}

// One way a save panel can end. An empty writeFailure lets the write succeed, and an empty path
// stands for a panel that answers without naming a file. The lines listed are those that follow
// the request and decode lines, which are the same in each case.
struct SaveOutcomeCase {
    const char* name;
    PanelResponse response;
    std::optional<std::filesystem::path> path;
    std::optional<platform::Error> writeFailure;
    std::vector<std::string> linesAfterRequest;
    bool written;
    // What the page is told: base names only, never a folder.
    std::string result;
    friend void PrintTo(const SaveOutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class SaveOutcomeTest : public FileServicesTest, public ::testing::WithParamInterface<SaveOutcomeCase> {};

TEST_P(SaveOutcomeTest, OpensThePanelAfterTheHandlerAndWritesOnlyOnOK)
{
    const SaveOutcomeCase& c = GetParam();
    // The failure is set under the exact path the panel will answer with, before the handler runs;
    // the cases without one leave the fake file system writing normally.
    if (c.writeFailure)
        desktop.files.writeFailures["/out/Photo.JPG"] = *c.writeFailure;
    // Eight base64 characters, two of them padding, give 3 + 1 = 4 bytes, which is the count in
    // the decode line below.
    services.handleNativeDownload(download("Photo.JPG", "data:image/jpeg;base64,/9j/AA=="));
    EXPECT_THAT(desktop.panels.saves, IsEmpty()) << "the panel opens from a queued task, not inside the handler";

    desktop.mainQueue.runAll();
    auto& save = onlySave();
    EXPECT_EQ(save.options.suggestedName, "Photo.JPG");
    EXPECT_TRUE(save.options.canCreateDirectories);
    // The extension is matched without regard to case, so .JPG offers the JPEG type with both of
    // its usual extensions, while the suggested name keeps its own spelling.
    EXPECT_THAT(save.options.allowedTypes, ElementsAre(platform::FileType {"image/jpeg", {"jpg", "jpeg"}}));

    save.completion(c.response, c.path);
    std::vector<std::string> expected = {"📥 Native download requested: Photo.JPG", "✅ Decoded 4 bytes"};
    expected.insert(expected.end(), c.linesAfterRequest.begin(), c.linesAfterRequest.end());
    EXPECT_THAT(log(), ElementsAreArray(expected));
    if (c.written) {
        // The length is given because the last byte is a NUL: built from the literal alone, the
        // string would end after three bytes.
        EXPECT_EQ(desktop.files.contents.at("/out/Photo.JPG"), std::string("\xff\xd8\xff\x00", 4));
    } else {
        // This branch also covers the failed writes: an attempt that fails is not among the
        // recorded writes.
        EXPECT_THAT(desktop.files.writes, IsEmpty());
    }
    // Each panel that ends tells the page exactly one result, a cancelled one included.
    EXPECT_THAT(page->saveResults, ElementsAre(c.result));
}

// The answer counts before the path: Cancel with a path writes nothing, and OK without a path is
// told as cancelled too. A platform::Error has a full message, which goes to the log, and an
// optional reason, which goes to the page. When there is no reason, the page gets a general
// sentence, because the full message may name a folder, as "/out" does in the last case.
INSTANTIATE_TEST_SUITE_P(Outcomes, SaveOutcomeTest, ::testing::Values(
    SaveOutcomeCase {"Saved", PanelResponse::OK, "/out/Photo.JPG", std::nullopt,
                     {"✅ File saved to: /out/Photo.JPG"}, true,
                     R"({"kind":"file","status":"saved","name":"Photo.JPG"})"},
    SaveOutcomeCase {"Cancelled", PanelResponse::Cancel, std::nullopt, std::nullopt, {}, false,
                     R"({"kind":"file","status":"cancelled"})"},
    SaveOutcomeCase {"CancelledWithPath", PanelResponse::Cancel, "/out/Photo.JPG", std::nullopt, {}, false,
                     R"({"kind":"file","status":"cancelled"})"},
    SaveOutcomeCase {"NoPath", PanelResponse::OK, std::nullopt, std::nullopt, {}, false,
                     R"({"kind":"file","status":"cancelled"})"},
    SaveOutcomeCase {"WriteFails", PanelResponse::OK, "/out/Photo.JPG",
                     platform::Error {"Failed to write file “/out/Photo.JPG.8ZQ1”: No space left on device",
                                      "No space left on device"},
                     {"❌ Error saving file: Failed to write file “/out/Photo.JPG.8ZQ1”: No space left on device"}, false,
                     R"({"kind":"file","status":"failed","name":"Photo.JPG","error":"No space left on device"})"},
    SaveOutcomeCase {"WriteFailsWithoutReason", PanelResponse::OK, "/out/Photo.JPG",
                     platform::Error {"Operation failed at /out (g-io-error-quark, 0)"},
                     {"❌ Error saving file: Operation failed at /out (g-io-error-quark, 0)"}, false,
                     R"({"kind":"file","status":"failed","name":"Photo.JPG","error":"the file could not be written"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileServicesTest, EachDownloadHasItsOwnPanelAndBytes)
{
    services.handleNativeDownload(download("first.txt", dataURL("one")));
    // A data URL with nothing after the comma is valid and gives an empty file, not a decoding
    // failure.
    services.handleNativeDownload(download("second", "data:text/plain,"));
    desktop.mainQueue.runAll();
    // The lines below index both panels, so the test must stop here if one is missing.
    ASSERT_EQ(desktop.panels.saves.size(), 2u);
    EXPECT_THAT(desktop.panels.saves[0].options.allowedTypes, IsEmpty());
    EXPECT_THAT(desktop.panels.saves[1].options.allowedTypes, IsEmpty());
    // The page's owner may be gone by the time the user answers: the panel owns the bytes.
    page.reset();
    // The panels are answered in reverse order. If the two downloads shared one pending buffer or
    // name, the bytes would end up in the wrong file.
    desktop.panels.saves[1].completion(PanelResponse::OK, "/out/second");
    desktop.panels.saves[0].completion(PanelResponse::OK, "/out/first.txt");
    EXPECT_EQ(desktop.files.contents.at("/out/first.txt"), "one");
    EXPECT_EQ(desktop.files.contents.at("/out/second"), "");
    // Both downloads are decoded before either panel exists, so their four lines come first; the
    // save lines then follow the order of the answers.
    EXPECT_THAT(log(), ElementsAre("📥 Native download requested: first.txt", "✅ Decoded 3 bytes",
                                   "📥 Native download requested: second", "✅ Decoded 0 bytes",
                                   "✅ File saved to: /out/second", "✅ File saved to: /out/first.txt"));
}

class InvalidBatchTest : public FileServicesTest, public ::testing::WithParamInterface<InvalidBodyCase> {};

TEST_P(InvalidBatchTest, IsRejectedWithOneLineAndNoPanel)
{
    // The log is checked before the queue runs and the panels after it, so neither a late line in
    // the handler nor a queued panel can slip by.
    services.handleNativeBatchDownload(GetParam().body);
    EXPECT_THAT(log(), ElementsAre("❌ Invalid batch download message"));
    desktop.mainQueue.runAll();
    EXPECT_THAT(desktop.panels.opens, IsEmpty());
}

// One bad entry is enough to reject the batch, even next to a good one: NumberInOneEntry starts
// with an entry that could be written. An entry must be a dictionary of strings and files must be
// a list. An entry that merely lacks its name or data is not invalid; it is counted and skipped
// later.
INSTANTIATE_TEST_SUITE_P(Bodies, InvalidBatchTest, ::testing::Values(
    InvalidBodyCase {"NumberInOneEntry", batch({entry("a", dataURL("a")),
                                                Value(ValueDict {{"filename", Value("b")}, {"data", Value(dataURL("b"))},
                                                                 {"size", Value(1)}})})},
    InvalidBodyCase {"StringEntry", batch({entry("a", dataURL("a")), Value("b")})},
    InvalidBodyCase {"ListEntry", batch({Value(ValueList {})})},
    InvalidBodyCase {"FilesNotAList", Value(ValueDict {{"files", Value("a")}})},
    InvalidBodyCase {"FilesADictionary", Value(ValueDict {{"files", Value(ValueDict {})}})},
    InvalidBodyCase {"NoFiles", Value(ValueDict {{"other", Value(ValueList {})}})},
    InvalidBodyCase {"EmptyDictionary", Value(ValueDict {})},
    InvalidBodyCase {"String", Value("files")},
    InvalidBodyCase {"Array", Value(ValueList {entry("a", dataURL("a"))})},
    InvalidBodyCase {"Null", Value()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileServicesTest, BatchWritesPlainNamesInOrderAndCountsEveryEntry)
{
    // Twelve entries, of which four can be written: both a.png entries, ..hidden and empty. The
    // other eight lack a key, hold data that cannot be decoded, or have a name that is not a plain
    // file name in the chosen folder: one with a slash, the two dot names, the empty name and one
    // with a NUL byte. That last name is built with its length, since the literal would otherwise
    // end at the NUL. ..hidden shows that leading dots alone do not disqualify a name.
    ValueList entries = {
        entry("a.png", dataURL("first a")),
        entry("nodata.png", std::nullopt),
        entry(std::nullopt, dataURL("no name")),
        entry("bad.png", "QUJD"),
        entry("sub/evil.png", dataURL("x")),
        entry("..", dataURL("x")),
        entry(".", dataURL("x")),
        entry("", dataURL("x")),
        entry(std::string("nul\0.png", 8), dataURL("x")),
        entry("a.png", dataURL("second a")),
        entry("..hidden", dataURL("dots")),
        entry("empty", "data:,"),
    };
    // Other keys of the body may hold anything.
    services.handleNativeBatchDownload(Value(ValueDict {{"files", Value(entries)}, {"count", Value(12)}}));
    // The request line counts the entries as they came, so it says 12 although eight of them will
    // not be written.
    EXPECT_THAT(log(), ElementsAre("📥 Batch download requested: 12 files"));
    EXPECT_THAT(desktop.panels.opens, IsEmpty());

    // The folder panel comes from a queued task, as the save panel does for a single download.
    desktop.mainQueue.runAll();
    auto& open = onlyOpen();
    EXPECT_EQ(open.options.selects, platform::OpenPanelSelects::Folders);
    EXPECT_TRUE(open.options.canCreateDirectories);
    EXPECT_EQ(open.options.message, "Choose a folder to save 12 files");
    EXPECT_EQ(open.options.prompt, "Save Here");
    EXPECT_THAT(open.options.allowedTypes, IsEmpty());

    open.completion(PanelResponse::OK, "/dest");
    // Entries are written in the order the page gave them. The name a.png comes twice, so its file
    // is written twice, the later bytes stay, and both writes count towards the 4 of 12.
    EXPECT_THAT(desktop.files.writes, ElementsAre("/dest/a.png", "/dest/a.png", "/dest/..hidden", "/dest/empty"));
    EXPECT_EQ(desktop.files.contents.at("/dest/a.png"), "second a");
    EXPECT_EQ(desktop.files.contents.at("/dest/empty"), "");
    // "." and "" would name the folder: they cannot be written, and say so.
    EXPECT_THAT(log(), ElementsAre("📥 Batch download requested: 12 files",
                                   "❌ Error saving “.”: it names the folder, not a file in it",
                                   "❌ Error saving “”: it names the folder, not a file in it",
                                   "✅ Saved 4/12 files to: /dest"));
}

// The texts do not change with the number: a batch of one also says "1 files". Entries without
// data or with undecodable data get no log line and show just in the summary, here as 1 of 3. An
// empty batch still asks for a folder and reports 0 of 0.
TEST_F(FileServicesTest, BatchOfOneTwoSkippedAndEmpty)
{
    struct Case {
        ValueList entries;
        std::string requestLine;
        std::string message;
        std::string summary;
    };
    const Case cases[] = {
        {{}, "📥 Batch download requested: 0 files", "Choose a folder to save 0 files", "✅ Saved 0/0 files to: /dest"},
        {{entry("one.json", dataURL("{}"))}, "📥 Batch download requested: 1 files",
         "Choose a folder to save 1 files", "✅ Saved 1/1 files to: /dest"},
        {{entry("ok.txt", dataURL("ok")), entry("nodata", std::nullopt), entry("nocomma", "QUJD")},
         "📥 Batch download requested: 3 files", "Choose a folder to save 3 files", "✅ Saved 1/3 files to: /dest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestLine);
        // A new desktop for each case starts with an empty log, queue and panel list, so nothing
        // has to be cleared between rounds. It is declared before the services that use it, so it
        // also outlives them.
        fakes::FakeDesktop fresh;
        files::FileServices batchServices {fresh.services, page};
        batchServices.handleNativeBatchDownload(batch(c.entries));
        fresh.mainQueue.runAll();
        ASSERT_EQ(fresh.panels.opens.size(), 1u);
        EXPECT_EQ(fresh.panels.opens[0].options.message, c.message);
        fresh.panels.opens[0].completion(PanelResponse::OK, "/dest");
        EXPECT_THAT(fresh.log.lines, ElementsAre(c.requestLine, c.summary));
    }
}

TEST_F(FileServicesTest, BatchWriteFailuresAreLoggedPerFileAndTheBatchGoesOn)
{
    // The paths are the chosen folder joined with the entry's name, which is how the writer asks
    // for them. The two strings are the message for the log and the reason for the page.
    desktop.files.writeFailures["/ro/a.png"] = {"Read-only file system", "Read-only file system"};
    desktop.files.writeFailures["/ro/b.png"] = {"Read-only file system", "Read-only file system"};
    services.handleNativeBatchDownload(batch({entry("a.png", dataURL("a")), entry("skip/me", dataURL("x")),
                                              entry("b.png", dataURL("b"))}));
    desktop.mainQueue.runAll();
    onlyOpen().completion(PanelResponse::OK, "/ro");
    // A failed write gets its line, but the skipped entry skip/me gets none. The summary comes
    // even when nothing was written, and its total still counts all three entries.
    EXPECT_THAT(log(), ElementsAre("📥 Batch download requested: 3 files", "❌ Error saving a.png: Read-only file system",
                                   "❌ Error saving b.png: Read-only file system", "✅ Saved 0/3 files to: /ro"));
}

TEST_F(FileServicesTest, CancelledOrPathlessBatchWritesNothingAndLogsNothing)
{
    // The two ways of not choosing a folder: Cancel wins over a path that is present, and OK
    // without a path counts as no choice. Neither adds a line, not even a summary.
    for (auto [response, path] : {std::pair {PanelResponse::Cancel, std::optional<std::filesystem::path>("/dest")},
                                  std::pair {PanelResponse::OK, std::optional<std::filesystem::path>()}}) {
        desktop.log.lines.clear();
        // Without this, the second round would find two panels, and onlyOpen would answer the
        // first one again.
        desktop.panels.opens.clear();
        services.handleNativeBatchDownload(batch({entry("a.png", dataURL("a"))}));
        desktop.mainQueue.runAll();
        onlyOpen().completion(response, path);
        EXPECT_THAT(log(), ElementsAre("📥 Batch download requested: 1 files"));
    }
    // Checked once after the loop, because the recorded writes are not cleared between the rounds
    // and so cover both.
    EXPECT_THAT(desktop.files.writes, IsEmpty());
}

// How every folder save ends, as the page is told it: counts, the folder's
// base name, the first write failure's reason, and never a path.
// The page's name goes into the panel as its last part only; what the page is
// told names files as a person reads them, whatever the bytes of the names.
TEST_F(FileServicesTest, SuggestedNamesAreBaseNamesAndThePageGetsDisplayNames)
{
    // The folders in the page's name are dropped, hidden one included, and only x.PNG reaches the
    // panel. The user alone decides where the file goes.
    services.handleNativeDownload(download("../../.config/x.PNG", dataURL("x")));
    desktop.mainQueue.runAll();
    auto& save = onlySave();
    EXPECT_EQ(save.options.suggestedName, "x.PNG");
    // The data is typed as application/octet-stream, so image/png can only come from the
    // extension, whose upper case does not matter.
    EXPECT_THAT(save.options.allowedTypes, ElementsAre(platform::FileType {"image/png", {"png"}}));
    // A lone byte 0xE9 is not valid UTF-8, though a Linux file name may hold it. Put into the JSON
    // as it is, it would make the message invalid text, so the page is given the platform's
    // display name, with U+FFFD in place of the byte.
    desktop.files.displayNames["/out/caf\xe9.png"] = "caf\uFFFD.png";
    save.completion(PanelResponse::OK, "/out/caf\xe9.png");

    // The same holds for a folder's name in a batch result.
    desktop.files.displayNames["/d/b\xe9"] = "b\uFFFD";
    services.handleNativeBatchDownload(batch({entry("a.png", dataURL("a"))}));
    desktop.mainQueue.runAll();
    desktop.panels.opens.back().completion(PanelResponse::OK, "/d/b\xe9");
    // Single saves and batches report through the same message, told apart by kind, so both
    // results stand in one list in the order the panels ended.
    EXPECT_THAT(page->saveResults,
                ElementsAre(R"({"kind":"file","status":"saved","name":"caf�.png"})",
                            R"({"kind":"batch","status":"saved","saved":1,"total":1,"folder":"b�"})"));
}

TEST_F(FileServicesTest, BatchOutcomesReachThePageWithBaseNamesOnly)
{
    // One way a folder panel can end, with the exact result the page must get for it.
    struct Case {
        const char* name;
        ValueList entries;
        PanelResponse response;
        std::optional<std::filesystem::path> folder;
        std::string result;
    };
    // The message holds the full path and the reason does not, so a result that used the wrong one
    // of the two would show a slash.
    const platform::Error full {"Failed to write file “/home/u/exports/b.png.X1”: No space left on device",
                                "No space left on device"};
    // The status is failed when there were entries and none was written, and saved otherwise, so
    // an empty batch is saved with 0 of 0. In the partial case a.png and e.png are written, b.png
    // fails, and ../c.png and d.png are skipped: 2 of 5, with the reason of b.png. When no write
    // failed but nothing could be decoded, there is no reason to pass on and a general sentence
    // takes its place. A trailing slash on the folder still gives the base name exports.
    const Case cases[] = {
        {"AllSaved", {entry("a.png", dataURL("a")), entry("c.png", dataURL("c"))}, PanelResponse::OK,
         "/home/u/exports", R"({"kind":"batch","status":"saved","saved":2,"total":2,"folder":"exports"})"},
        {"PartialWithSkippedAndFailed",
         {entry("a.png", dataURL("a")), entry("b.png", dataURL("b")), entry("../c.png", dataURL("c")),
          entry("d.png", std::nullopt), entry("e.png", dataURL("e"))},
         PanelResponse::OK, "/home/u/exports/",
         R"({"kind":"batch","status":"saved","saved":2,"total":5,"folder":"exports","error":"No space left on device"})"},
        {"NothingWritten", {entry("b.png", dataURL("b"))}, PanelResponse::OK, "/home/u/exports",
         R"({"kind":"batch","status":"failed","saved":0,"total":1,"folder":"exports","error":"No space left on device"})"},
        {"NothingDecodable", {entry("a.png", "QUJD")}, PanelResponse::OK, "/home/u/exports",
         R"({"kind":"batch","status":"failed","saved":0,"total":1,"folder":"exports","error":"none of the files could be written"})"},
        {"Empty", {}, PanelResponse::OK, "/home/u/exports",
         R"({"kind":"batch","status":"saved","saved":0,"total":0,"folder":"exports"})"},
        {"Cancelled", {entry("a.png", dataURL("a"))}, PanelResponse::Cancel, "/home/u/exports",
         R"({"kind":"batch","status":"cancelled"})"},
        {"NoFolder", {entry("a.png", dataURL("a"))}, PanelResponse::OK, std::nullopt,
         R"({"kind":"batch","status":"cancelled"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeDesktop fresh;
        // Set for each case, but it takes effect only in those with an entry named b.png.
        fresh.files.writeFailures["/home/u/exports/b.png"] = full;
        // The page is new too, so its results hold just what this case told it.
        auto owner = std::make_shared<RecordingPage>();
        files::FileServices batchServices {fresh.services, owner};
        batchServices.handleNativeBatchDownload(batch(c.entries));
        fresh.mainQueue.runAll();
        ASSERT_EQ(fresh.panels.opens.size(), 1u);
        EXPECT_THAT(owner->saveResults, IsEmpty()) << "nothing is told before the panel ends";
        fresh.panels.opens[0].completion(c.response, c.folder);
        EXPECT_THAT(owner->saveResults, ElementsAre(c.result));
        // The exact results above have no slash either; this states the rule itself, so that it
        // still holds for a case added later with a wrong expectation.
        for (const std::string& result : owner->saveResults)
            EXPECT_EQ(result.find('/'), std::string::npos) << result;
    }
}

// A save panel that ends after its page has gone tells no one, and still
// writes and logs as ever.
TEST_F(FileServicesTest, SaveOutcomeForAGonePageIsDropped)
{
    services.handleNativeDownload(download("a.json", dataURL("{}")));
    desktop.mainQueue.runAll();
    // A weak pointer shows when the last owner lets go without keeping the page alive itself.
    std::weak_ptr<RecordingPage> watched = page;
    page.reset();
    // The queue has run, so its task is gone and the open panel is what could still hold the page.
    // If it did, the rest of the test would prove nothing, hence the assertion that stops here.
    ASSERT_TRUE(watched.expired()) << "a save panel holds the page weakly";
    onlySave().completion(PanelResponse::OK, "/out/a.json");
    EXPECT_THAT(log(), ElementsAre("📥 Native download requested: a.json", "✅ Decoded 2 bytes",
                                   "✅ File saved to: /out/a.json"));
    EXPECT_EQ(desktop.files.contents.at("/out/a.json"), "{}");
}

TEST_F(FileServicesTest, ProjectPickerHandsTheTextOverUnchanged)
{
    // The accented letter, both kinds of quote and the CRLF line end would each give away an
    // escape, a conversion or a trim on the way to the page.
    desktop.files.contents["/p/My Project.json"] = "{\"name\": \"Caf\xc3\xa9 'x'\"}\r\n";
    desktop.files.contents["/p/empty.json"] = "";
    // Text that is not UTF-8 is refused by the reader, and its message goes into the log line word
    // for word.
    desktop.files.readFailures["/p/latin1.json"] = "“latin1.json” is not valid UTF-8 text (byte 3)";

    struct Case {
        std::filesystem::path file;
        std::vector<std::string> lines;
        std::vector<std::string> delivered;
    };
    // An empty file is a successful read and reaches the page as one empty text, while a failed
    // read sends no text at all. missing.json is set up nowhere above and so gets the usual error
    // for a file that does not exist.
    const Case cases[] = {
        {"/p/My Project.json", {"✅ File loaded: My Project.json"}, {"{\"name\": \"Caf\xc3\xa9 'x'\"}\r\n"}},
        {"/p/empty.json", {"✅ File loaded: empty.json"}, {""}},
        {"/p/latin1.json", {"❌ Error reading file: “latin1.json” is not valid UTF-8 text (byte 3)"}, {}},
        {"/p/missing.json", {"❌ Error reading file: No such file or directory"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The desktop and the page are shared by the rounds, so what the checks below count has to
        // be emptied first.
        desktop.log.lines.clear();
        desktop.panels.opens.clear();
        page->fileContents.clear();
        services.handleNativeFilePicker();
        EXPECT_THAT(desktop.panels.opens, IsEmpty());
        desktop.mainQueue.runAll();
        auto& open = onlyOpen();
        EXPECT_EQ(open.options.selects, platform::OpenPanelSelects::Files);
        // The order is part of the check, since it is the order the panel offers the types in. PNG
        // and SVG are here because such a picture can carry a document. The .xml extension is not
        // offered, although such a file opens when it is named from the desktop.
        EXPECT_THAT(open.options.allowedTypes,
                    ElementsAre(platform::FileType {"application/json", {"json"}},
                                platform::FileType {"application/vnd.excalidraw+json", {"excalidraw"}},
                                platform::FileType {"application/vnd.jgraph.mxfile", {"drawio"}},
                                platform::FileType {"text/vnd.mermaid", {"mmd", "mermaid"}},
                                platform::FileType {"image/png", {"png"}}, platform::FileType {"image/svg+xml", {"svg"}}));
        EXPECT_EQ(open.options.message, "Select a Tarnwick project file");
        EXPECT_EQ(open.options.prompt, "");
        open.completion(PanelResponse::OK, c.file);
        std::vector<std::string> expected = {"📂 Native file picker requested"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_THAT(log(), ElementsAreArray(expected));
        EXPECT_THAT(page->fileContents, ElementsAreArray(c.delivered));
    }
}

TEST_F(FileServicesTest, ImagePickerSendsADataUrlTypedByTheExtension)
{
    // Ten bytes with a NUL and 0xFF among them, which any handling as text would cut or change.
    // The length is needed because the literal alone would end at the NUL.
    const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
    desktop.files.contents["/i/shot.JPEG"] = png;
    desktop.files.contents["/i/empty.tif"] = "";
    desktop.files.contents["/i/scan.TIFF"] = "II*";
    // What the fake platform gives when asked to turn this TIFF into a PNG. empty.tif has no such
    // entry, so its conversion fails.
    desktop.files.pngOf["/i/scan.TIFF"] = "PNG";
    desktop.files.contents["/i/picture.jfif"] = "xyz";
    desktop.files.readFailures["/i/gone.png"] = "Permission denied";

    struct Case {
        std::filesystem::path file;
        std::vector<std::string> lines;
        std::vector<std::string> delivered;
    };
    // The type comes from the extension and not from the bytes: shot.JPEG starts like a PNG and is
    // still sent as image/jpeg. An extension that is not known, like .jfif, goes as image/png.
    // TIFF is the exception where the bytes change: II* becomes PNG, which is UE5H in base64. A
    // TIFF that cannot be converted is an error and is not sent in its raw form.
    const Case cases[] = {
        {"/i/shot.JPEG", {"✅ Image loaded: shot.JPEG"},
         {files::makeDataURL("image/jpeg", platform::Bytes(png.begin(), png.end()))}},
        // The page's engine shows no TIFF: it goes as the PNG the platform makes of it.
        {"/i/scan.TIFF", {"✅ Image loaded: scan.TIFF"}, {"data:image/png;base64,UE5H"}},
        {"/i/empty.tif", {"❌ Error reading image: “empty.tif” is not a picture that can be read"}, {}},
        {"/i/picture.jfif", {"✅ Image loaded: picture.jfif"}, {"data:image/png;base64,eHl6"}},
        {"/i/gone.png", {"❌ Error reading image: Permission denied"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        desktop.log.lines.clear();
        desktop.panels.opens.clear();
        page->images.clear();
        services.handleNativeImagePicker();
        desktop.mainQueue.runAll();
        auto& open = onlyOpen();
        EXPECT_EQ(open.options.selects, platform::OpenPanelSelects::Files);
        // Seven types when everything can be decoded: HEIC and the six that the next test lists.
        // SVG is not among them.
        EXPECT_EQ(open.options.allowedTypes.size(), 7u);
        EXPECT_EQ(open.options.message, "Select an image to add to canvas");
        open.completion(PanelResponse::OK, c.file);
        std::vector<std::string> expected = {"🖼️ Native image picker requested"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_THAT(log(), ElementsAreArray(expected));
        EXPECT_THAT(page->images, ElementsAreArray(c.delivered));
    }
    // Decoding what was encoded gives back the same ten bytes, so the comparisons above do not
    // hide a loss in the encoder they use themselves.
    EXPECT_EQ(files::decodeDataURL(files::makeDataURL("image/jpeg", platform::Bytes(png.begin(), png.end()))),
              platform::Bytes(png.begin(), png.end()));
}

// A picture type that cannot be decoded here is not offered at all.
TEST_F(FileServicesTest, ImagePickerOffersNoTypeThatCannotBeDecoded)
{
    // Decoders can be missing on a given system, so the list is made when the picker is asked for.
    // Leaving out HEIC keeps the other six in their order.
    desktop.files.undecodableTypes = {"image/heic"};
    services.handleNativeImagePicker();
    desktop.mainQueue.runAll();
    std::vector<std::string> offered;
    for (const platform::FileType& type : onlyOpen().options.allowedTypes)
        offered.push_back(type.mimeType);
    EXPECT_THAT(offered, ElementsAre("image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "image/tiff"));
}

TEST_F(FileServicesTest, CancelledPicksLogOnlyTheRequest)
{
    // Both requests wait in the queue together, and one run opens both panels in the order they
    // were asked for.
    services.handleNativeFilePicker();
    services.handleNativeImagePicker();
    desktop.mainQueue.runAll();
    ASSERT_EQ(desktop.panels.opens.size(), 2u);
    // The file exists, so a cancelled pick that read it anyway would succeed and show up in the
    // reads.
    desktop.files.contents["/p/a.json"] = "{}";
    desktop.panels.opens[0].completion(PanelResponse::Cancel, "/p/a.json");
    desktop.panels.opens[1].completion(PanelResponse::OK, std::nullopt);
    EXPECT_THAT(log(), ElementsAre("📂 Native file picker requested", "🖼️ Native image picker requested"));
    EXPECT_THAT(desktop.files.reads, IsEmpty());
    EXPECT_THAT(page->fileContents, IsEmpty());
}

// Files named from the desktop go the pickers' ways by their extension, with
// the pickers' checks and lines; anything else gets its own line and nothing.
TEST_F(FileServicesTest, DesktopFilesOpenAsProjectsOrPicturesByTheirExtension)
{
    desktop.files.contents["/d/Plan.JSON"] = "{\"format\":\"tarnwick-project\"}";
    desktop.files.contents["/d/photo.tif"] = "II*";
    desktop.files.pngOf["/d/photo.tif"] = "PNG";
    desktop.files.contents["/d/shot.heic"] = "ftypheic";
    // Desktop files can be of a type the picker would have left out, so the decoder is checked on
    // this way too.
    desktop.files.undecodableTypes = {"image/heic"};
    desktop.files.contents["/d/notes.txt"] = "text";
    desktop.files.readFailures["/d/latin1.json"] = "“latin1.json” is not valid UTF-8 text (byte 3)";
    struct Case {
        const char* path;
        std::vector<std::string> lines;
        std::vector<std::string> fileContents;
        std::vector<std::string> images;
    };
    // The extension decides before the file is read. gone.png does not exist but fails as an
    // image, because its name made it one, and no-extension is not set up either, yet it gets the
    // line for unsupported files and not one about a missing file. The HEIC line names the type
    // that lacks a decoder. In each case the opening line comes first, with the full path, and the
    // second line uses the base name.
    const Case cases[] = {
        {"/d/Plan.JSON", {"📂 Opening from the desktop: /d/Plan.JSON", "✅ File loaded: Plan.JSON"},
         {"{\"format\":\"tarnwick-project\"}"}, {}},
        {"/d/photo.tif", {"📂 Opening from the desktop: /d/photo.tif", "✅ Image loaded: photo.tif"},
         {}, {"data:image/png;base64,UE5H"}},
        {"/d/shot.heic", {"📂 Opening from the desktop: /d/shot.heic",
                          "❌ Cannot open shot.heic: no decoder for image/heic pictures is installed"}, {}, {}},
        {"/d/latin1.json", {"📂 Opening from the desktop: /d/latin1.json",
                            "❌ Error reading file: “latin1.json” is not valid UTF-8 text (byte 3)"}, {}, {}},
        {"/d/gone.png", {"📂 Opening from the desktop: /d/gone.png", "❌ Error reading image: No such file or directory"},
         {}, {}},
        {"/d/notes.txt", {"📂 Opening from the desktop: /d/notes.txt",
                          "❌ Cannot open notes.txt: not a project (.json), a diagram (.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF, SVG)"},
         {}, {}},
        {"/d/no-extension", {"📂 Opening from the desktop: /d/no-extension",
                             "❌ Cannot open no-extension: not a project (.json), a diagram (.excalidraw, .drawio, .xml, .mmd) or a picture (PNG, JPEG, GIF, WebP, HEIC, BMP, TIFF, SVG)"},
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        desktop.log.lines.clear();
        page->fileContents.clear();
        page->images.clear();
        services.openFile(c.path);
        EXPECT_THAT(log(), ElementsAreArray(c.lines));
        EXPECT_THAT(page->fileContents, ElementsAreArray(c.fileContents));
        EXPECT_THAT(page->images, ElementsAreArray(c.images));
    }
    // openFile does its work at once: it needs no panel and leaves nothing in the queue, which is
    // why the checks above need no runAll.
    EXPECT_THAT(desktop.panels.opens, IsEmpty());
    EXPECT_THAT(desktop.mainQueue.tasks, IsEmpty());
}

// A PNG or SVG that carries its document opens as that document (with no
// file of its own, so Save never writes a project over the picture) when it
// is picked in Open or named from the desktop, and reaches the page with its
// picture when dropped; one without is a picture as before; one whose
// document cannot be used is refused, and the page told why.
TEST_F(FileServicesTest, PicturesThatCarryTheirDocumentOpenAsIt)
{
    const std::string project = R"({"format":"tarnwick-project","version":2,"name":"Flow","pages":[]})";
    const std::string carrying = fixtures::pngWithDocument(project);
    const std::string plain = fixtures::png();
    // An SVG without a document inside, for the case that ends as an ordinary picture.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    desktop.files.contents["/d/flow.png"] = carrying;
    desktop.files.contents["/d/plain.png"] = plain;
    desktop.files.contents["/d/drawing.SVG"] = svg;
    // The same project as in flow.png, but in a chunk that cannot be used. The file still says it
    // carries a document, so it is refused instead of being shown as a plain picture.
    desktop.files.contents["/d/damaged.png"] = fixtures::png(fixtures::pngChunk(
        "iTXt", fixtures::iTXt("tarnwick-project", '\1', fixtures::zlibCompressed(project)), 1));
    const auto pngURL = [](const std::string& bytes) {
        return files::makeDataURL("image/png", platform::Bytes(bytes.begin(), bytes.end()));
    };
    // The page is told the base name and the same reason that the log line gives.
    const std::string damaged = R"({"kind":"open","status":"failed","name":"damaged.png","error":"the Tarnwick document it carries is damaged"})";
    // The last four lists are what the page should get through each of its messages; an empty list
    // means that message must not come.
    struct Case {
        const char* path;
        platform::FilesFrom from;
        std::string line;
        std::vector<std::string> fileContents;
        std::vector<std::string> images;
        std::vector<std::string> dropped;
        std::vector<std::string> openResults;
    };
    // The same file can end differently by where it came from. flow.png named from the desktop
    // sends the project text alone, while dropped it sends one JSON object with name, picture and
    // document, leaving the choice to the page. There the document is a string inside the JSON, so
    // its quotes are escaped. plain.png carries nothing and is the same picture both ways.
    const Case cases[] = {
        {"/d/flow.png", platform::FilesFrom::Desktop, "✅ Document loaded from picture: flow.png", {project}, {}, {}, {}},
        {"/d/flow.png", platform::FilesFrom::Drop, "✅ Picture with its document loaded: flow.png", {}, {},
         {"{\"name\":\"flow.png\",\"picture\":\"" + pngURL(carrying) + "\""
          + R"(,"document":"{\"format\":\"tarnwick-project\",\"version\":2,\"name\":\"Flow\",\"pages\":[]}"})"}, {}},
        {"/d/plain.png", platform::FilesFrom::Desktop, "✅ Image loaded: plain.png", {}, {pngURL(plain)}, {}, {}},
        {"/d/plain.png", platform::FilesFrom::Drop, "✅ Image loaded: plain.png", {}, {pngURL(plain)}, {}, {}},
        {"/d/drawing.SVG", platform::FilesFrom::Desktop, "✅ Image loaded: drawing.SVG", {},
         {files::makeDataURL("image/svg+xml", platform::Bytes(svg.begin(), svg.end()))}, {}, {}},
        {"/d/damaged.png", platform::FilesFrom::Drop, "❌ Cannot open damaged.png: the Tarnwick document it carries is damaged",
         {}, {}, {}, {damaged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.from == platform::FilesFrom::Drop ? " dropped" : " named"));
        desktop.log.lines.clear();
        page->fileContents.clear();
        page->images.clear();
        page->droppedPictures.clear();
        page->openResults.clear();
        services.openFile(c.path, c.from);
        EXPECT_THAT(log(), ElementsAre(std::string("📂 Opening from the desktop: ") + c.path, c.line));
        EXPECT_THAT(page->fileContents, ElementsAreArray(c.fileContents));
        EXPECT_THAT(page->images, ElementsAreArray(c.images));
        EXPECT_THAT(page->droppedPictures, ElementsAreArray(c.dropped));
        EXPECT_THAT(page->openResults, ElementsAreArray(c.openResults));
        // The page gets neither a name nor a token for a document taken from a picture, in
        // contrast to a diagram, which at least sends its name.
        EXPECT_THAT(page->documentFiles, IsEmpty());
    }

    // Open takes PNG and SVG beside projects; Add image still adds the picture.
    desktop.log.lines.clear();
    page->fileContents.clear();
    page->images.clear();
    services.handleNativeFilePicker();
    desktop.mainQueue.runAll();
    onlyOpen().completion(PanelResponse::OK, std::filesystem::path("/d/flow.png"));
    EXPECT_THAT(page->fileContents, ElementsAre(project));
    // The answered panel stays in the fake's list, so it has to go before onlyOpen can find the
    // next one.
    desktop.panels.opens.clear();
    services.handleNativeImagePicker();
    desktop.mainQueue.runAll();
    onlyOpen().completion(PanelResponse::OK, std::filesystem::path("/d/flow.png"));
    // The image picker does not look for a document: the picture goes to the page with all its
    // bytes, the carried project among them.
    EXPECT_THAT(page->images, ElementsAre(pngURL(carrying)));
    EXPECT_THAT(log(), ElementsAre("📂 Native file picker requested", "✅ Document loaded from picture: flow.png",
                                   "🖼️ Native image picker requested", "✅ Image loaded: flow.png"));
    // Neither a picture nor the project taken from one becomes a recent file, since neither is a
    // project file that could be opened again as such.
    EXPECT_THAT(desktop.recentFiles.files, IsEmpty());
}

// Queued tasks hold the page's owner strongly; picker panels hold it weakly and
// still log their success line when it is gone; a batch panel holds it strongly.
TEST_F(FileServicesTest, PendingWorkHoldsThePageOwnerAsEachStageSays)
{
    desktop.files.contents["/p/a.json"] = "{}";
    desktop.files.contents["/i/a.gif"] = "GIF";
    std::weak_ptr<RecordingPage> watched = page;

    services.handleNativeFilePicker();
    services.handleNativeImagePicker();
    // The fixture lets go of its own pointer here, so from now on the page lives only through
    // pending work. services is still there, and the check after the queue has run shows that it
    // holds the page weakly too.
    page.reset();
    EXPECT_FALSE(watched.expired()) << "a queued task keeps the owner alive";
    desktop.mainQueue.runAll();
    EXPECT_TRUE(watched.expired()) << "a picker panel holds the owner weakly";
    ASSERT_EQ(desktop.panels.opens.size(), 2u);
    // With the page gone, the files are still read and the success lines still written; the text
    // and the picture simply have no one to go to.
    desktop.panels.opens[0].completion(PanelResponse::OK, "/p/a.json");
    desktop.panels.opens[1].completion(PanelResponse::OK, "/i/a.gif");
    EXPECT_THAT(log(), ElementsAre("📂 Native file picker requested", "🖼️ Native image picker requested",
                                   "✅ File loaded: a.json", "✅ Image loaded: a.gif"));

    // A second page with services of its own, because the first one is gone by now.
    auto batchOwner = std::make_shared<RecordingPage>();
    std::weak_ptr<RecordingPage> watchedBatch = batchOwner;
    files::FileServices batchServices {desktop.services, batchOwner};
    // An empty batch is enough, since it opens a folder panel like any other.
    batchServices.handleNativeBatchDownload(batch({}));
    batchOwner.reset();
    desktop.mainQueue.runAll();
    EXPECT_FALSE(watchedBatch.expired()) << "a batch panel keeps the owner until it has written";
    // The two picker panels are still in the list, so the batch panel is the last one and not the
    // only one.
    desktop.panels.opens.back().completion(PanelResponse::Cancel, std::nullopt);
    // The fake keeps a panel and its completion after the answer, and the completion is what holds
    // the page. Removing the panel destroys it, and only then can the pointer expire.
    desktop.panels.opens.pop_back();
    EXPECT_TRUE(watchedBatch.expired());
}

// Another editor's diagram, named from the desktop or picked, reaches the
// page as text with its name alone: it becomes a new document that no save
// writes over, and it is no recent project. A project read the same way
// keeps its token and its place among the recent files.
TEST_F(FileServicesTest, DiagramsOpenAsNewDocumentsWithoutTheirFile)
{
    desktop.files.contents["/d/flow.excalidraw"] = "{\"type\":\"excalidraw\",\"elements\":[]}";
    // Upper case in the extension, as elsewhere, makes no difference to the kind of file.
    desktop.files.contents["/d/Chart.DRAWIO"] = "<mxfile/>";
    // The same content as the .drawio file under an extension that the desktop way accepts but the
    // picker does not offer.
    desktop.files.contents["/d/export.xml"] = "<mxfile/>";
    desktop.files.contents["/d/steps.mmd"] = "flowchart LR\nA --> B";
    desktop.files.contents["/d/plan.json"] = "{}";
    for (const char* path : {"/d/flow.excalidraw", "/d/Chart.DRAWIO", "/d/export.xml", "/d/steps.mmd"}) {
        SCOPED_TRACE(path);
        desktop.log.lines.clear();
        page->fileContents.clear();
        page->documentFiles.clear();
        services.openFile(path);
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_THAT(log(), ElementsAre("📂 Opening from the desktop: " + std::string(path), "✅ File loaded: " + name));
        // The whole object is compared, so a file token beside the name would fail here. Without
        // one the page has nothing to save back to.
        EXPECT_THAT(page->documentFiles, ElementsAre("{\"name\":\"" + name + "\"}"));
        EXPECT_THAT(page->fileContents, ElementsAre(desktop.files.contents.at(path)));
    }
    EXPECT_THAT(desktop.recentFiles.files, IsEmpty());

    desktop.panels.opens.clear();
    page->documentFiles.clear();
    services.handleNativeFilePicker();
    desktop.mainQueue.runAll();
    // Picked in the panel, a diagram gets the same treatment as one named from the desktop.
    onlyOpen().completion(PanelResponse::OK, "/d/steps.mmd");
    EXPECT_THAT(page->documentFiles, ElementsAre("{\"name\":\"steps.mmd\"}"));
    EXPECT_THAT(desktop.recentFiles.files, IsEmpty());

    page->documentFiles.clear();
    services.openFile("/d/plan.json");
    ASSERT_EQ(page->documentFiles.size(), 1u);
    // The token is different on each run, so the test looks for its key alone. This is what sets a
    // project apart from the diagrams above.
    EXPECT_NE(page->documentFiles[0].find("\"file\":"), std::string::npos);
    EXPECT_EQ(desktop.recentFiles.files.size(), 1u);
}

} // namespace
