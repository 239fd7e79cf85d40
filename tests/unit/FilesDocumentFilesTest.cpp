// The document files kept between runs: how a kept stamp is compared with the
// file as it is now, and how the state file is read back, its earlier form
// and its damaged lines included.
#include "fakes/FakeServices.h"
#include "files/DocumentFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::filesystem::path kState = "/state/tarnwick/document-files";

TEST(DocumentFileStamps, MatchOnlyTheVersionTheyWereTakenOf)
{
    const platform::FileStamp now {.device = 2049, .inode = 131, .size = 42, .modified = 1'700'000'000'123'456'789,
                                   .changed = 1'700'000'001'000'000'000};
    EXPECT_EQ(files::stampText(now), "2049:131:42:1700000000123456789:1700000001000000000");
    const auto with = [&](auto change) {
        platform::FileStamp other = now;
        change(other);
        return files::stampText(other);
    };
    const struct {
        const char* name;
        std::string kept;
        bool matches;
    } cases[] = {
        {"the same version", files::stampText(now), true},
        // What another program cannot set back tells its write apart even
        // when it kept the size and set the modification time back.
        {"changed since", with([](auto& s) { s.changed += 1; }), false},
        {"another file renamed over it", with([](auto& s) { s.inode = 999; }), false},
        {"another device", with([](auto& s) { s.device = 1; }), false},
        {"another size", with([](auto& s) { s.size = 41; }), false},
        {"another modification time", with([](auto& s) { s.modified -= 1; }), false},
        // The earlier form: the modification time to the microsecond, and the size.
        {"earlier form, same", "1700000000:123456/42", true},
        {"earlier form, another time", "1700000000:123457/42", false},
        {"earlier form, another size", "1700000000:123456/43", false},
        {"earlier form, damaged", "1700000000/42", false},
        {"earlier form, not numbers", "17x:1/42", false},
        {"none kept", "", false},
        {"junk", "v1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::stampMatches(c.kept, now), c.matches) << c.kept;
    }
}

class DocumentFilesTest : public ::testing::Test {
protected:
    fakes::FakeDesktop desktop;

    std::optional<std::filesystem::path> pathOf(const std::string& token)
    {
        files::DocumentFiles documents(desktop.services);
        std::optional<files::DocumentFiles::Entry> entry = documents.find(token);
        return entry ? std::optional(entry->path) : std::nullopt;
    }
};

// Any file name, whatever its bytes, comes back as it went in, kept as a URI.
TEST_F(DocumentFilesTest, KeepAnyFileNameBetweenRuns)
{
    const std::filesystem::path names[] = {"/home/u/caf\xe9.json", "/home/u/a\tb\\c\nd.json", "/home/u/plan 100%.json"};
    std::vector<std::string> tokens;
    {
        files::DocumentFiles documents(desktop.services);
        for (const auto& name : names)
            tokens.push_back(documents.remember(name, platform::FileStamp {.size = 1}));
    }
    const std::string& text = desktop.files.contents.at(kState);
    EXPECT_EQ(text.find_first_of("\xe9\\"), std::string::npos) << "kept as plain ASCII: " << text;
    EXPECT_THAT(text, ::testing::HasSubstr("\tfile:///home/u/caf%E9.json\n"));
    for (std::size_t i = 0; i < tokens.size(); ++i)
        EXPECT_EQ(pathOf(tokens[i]), names[i]);
    EXPECT_THAT(desktop.log.lines, IsEmpty());
}

// The state file as an earlier version wrote it, with lines damaged since:
// each good line is kept, each bad one left out, and one line says so.
TEST_F(DocumentFilesTest, ReadTheEarlierFormAndLeaveOutOnlyTheBadLines)
{
    desktop.files.contents[kState] = std::string("aaaa\t1700000000:5/3\t/home/u/old\\tstyle.json\n"
                                                 "bbbb\t1700000000:5/3\t/home/u/caf\xe9.json\n"
                                                 "no tabs at all\n"
                                                 "\n"
                                                 "cccc\t2049:1:2:3:4\tfile:///home/u/new%20one.json\n"
                                                 "dddd\t2049:1:2:3:4\trelative/path.json\n"
                                                 "eeee\t2049:1:2:3:4\tfile:///bad%zzuri\n"
                                                 "\tno token\t/home/u/x.json\n"
                                                 "ffff\t1:2:3:4:5\t/home/u/last.json");
    EXPECT_EQ(pathOf("aaaa"), std::filesystem::path("/home/u/old\tstyle.json"));
    EXPECT_EQ(pathOf("bbbb"), std::filesystem::path("/home/u/caf\xe9.json"));
    EXPECT_EQ(pathOf("cccc"), std::filesystem::path("/home/u/new one.json"));
    EXPECT_EQ(pathOf("ffff"), std::filesystem::path("/home/u/last.json"));
    EXPECT_EQ(pathOf("dddd"), std::nullopt);
    EXPECT_EQ(pathOf("eeee"), std::nullopt);
    EXPECT_EQ(desktop.log.lines.at(0), "❌ Error reading the document files: left out 4 lines that are not an entry "
                                       "(the first is line 3); kept 4 entries");

    // The next write keeps the good entries, in the new form.
    files::DocumentFiles documents(desktop.services);
    documents.remember("/home/u/another.json", std::nullopt);
    const std::string& text = desktop.files.contents.at(kState);
    for (const char* kept : {"aaaa\t1700000000:5/3\tfile:///home/u/old%09style.json\n",
                             "bbbb\t1700000000:5/3\tfile:///home/u/caf%E9.json\n", "cccc\t2049:1:2:3:4\t",
                             "ffff\t1:2:3:4:5\tfile:///home/u/last.json\n"})
        EXPECT_THAT(text, ::testing::HasSubstr(kept));
}

// A state file that is not one the app could have written is not read: the
// run starts with no files remembered, and says why.
TEST_F(DocumentFilesTest, RefuseAStateFileThatIsNotASmallRegularFile)
{
    using Outcome = platform::FileRead::Outcome;
    const struct {
        const char* name;
        std::function<void(fakes::FakeFiles&)> plant;
        std::string line;
    } cases[] = {
        {"a FIFO", [](auto& f) { f.contents[kState] = ""; f.refusals[kState] = Outcome::NotRegularFile; },
         "❌ Error reading the document files: “document-files” is not a regular file"},
        {"a folder", [](auto& f) { f.contents[kState] = ""; f.refusals[kState] = Outcome::Folder; },
         "❌ Error reading the document files: “document-files” is a folder, not a file"},
        {"too large", [](auto& f) { f.contents[kState] = std::string((1 << 20) + 1, '\n'); },
         "❌ Error reading the document files: “document-files” is larger than the 1 MiB it may be"},
        {"unreadable", [](auto& f) { f.contents[kState] = ""; f.readFailures[kState] = "Permission denied"; },
         "❌ Error reading the document files: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeDesktop fresh;
        c.plant(fresh.files);
        files::DocumentFiles documents(fresh.services);
        EXPECT_EQ(documents.find("aaaa"), std::nullopt);
        EXPECT_THAT(fresh.log.lines, ElementsAre(c.line));
    }
}

} // namespace
