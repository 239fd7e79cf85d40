// The kept files on the real file system: written whole or not at all, and
// read back in parts of whole characters, only from regular files.
#include "TempFolder.h"
#include "platform/gtk/files/GtkKeptFiles.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs GtkKeptFiles against a folder in a fresh TempFolder, writing and reading one document
// through its asynchronous calls. The fixture turns those calls into plain ones: write() and
// readAll() start the work, then waitFor() runs the GLib main context until the callback has set a
// local variable. Tests then look past the class at the disk itself, with get() for a file's bytes
// and namesIn() for what else lies in the folder.
std::string get(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The iterator gives names in no fixed order, so they are sorted for exact matching. Dot files
    // are listed too, which is how a leftover temporary would show up.
    std::sort(names.begin(), names.end());
    return names;
}

template <typename Done>
void waitFor(const Done& done)
{
    // The monotonic clock is unaffected by changes to the system time. The iteration below runs
    // callbacks on this thread, so the flags that done() looks at need no lock.
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    // An ASSERT returns from the function it stands in, so it ends waitFor alone: the caller runs
    // on after a timeout.
    ASSERT_TRUE(done());
}

class GtkKeptFilesTest : public ::testing::Test {
protected:
    std::filesystem::path kept() const { return data.path() / "kept"; }

    std::optional<platform::Error> write(platform::gtk::GtkKeptFiles& files, std::vector<std::string> parts)
    {
        auto begun = files.beginWrite("document.json");
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::KeptWrite>>(begun));
        auto write = std::move(std::get<0>(begun));
        for (std::string& part : parts)
            write->append(std::move(part));
        // The callback writes to these two locals by reference, so write() must not return before
        // it has run; the wait below sees to that.
        bool finished = false;
        std::optional<platform::Error> result;
        write->finish([&](std::optional<platform::Error> error) {
            finished = true;
            result = std::move(error);
        });
        // The handle is dropped after finish() but before the result is in: a finished write must
        // complete without its owner, unlike one dropped unfinished.
        write.reset();
        waitFor([&] { return finished; });
        return result;
    }

    // Every part of the file, read as the page asks for them.
    platform::Result<std::vector<std::string>> readAll(platform::gtk::GtkKeptFiles& files, std::size_t partBytes)
    {
        std::vector<std::string> parts;
        std::uint64_t offset = 0;
        for (;;) {
            // The outer optional tells whether the callback has run, the inner one whether there
            // was a part at all. It is new on each turn, so an earlier answer cannot end the wait
            // for the next.
            std::optional<platform::Result<std::optional<platform::KeptPart>>> got;
            files.readPart("document.json", offset, partBytes, 1 << 20, [&](auto result) { got = std::move(result); });
            waitFor([&] { return got.has_value(); });
            if (const platform::Error* error = std::get_if<platform::Error>(&*got))
                return *error;
            const std::optional<platform::KeptPart>& part = std::get<0>(*got);
            // No part on the first request means nothing is kept, and the caller gets an empty
            // list rather than an error.
            if (!part)
                return parts;
            parts.push_back(part->text);
            // The next offset comes from the reader, not from adding partBytes, because a part may
            // end early to keep a character whole.
            offset = part->next;
            if (part->last)
                return parts;
        }
    }

    // Outlives the GtkKeptFiles objects, which are local to the test bodies, so their folder is
    // still there while they shut down.
    TempFolder data;
};

TEST_F(GtkKeptFilesTest, AWriteReplacesTheKeptFileWholeAndLeavesNothingElse)
{
    platform::gtk::GtkKeptFiles files {kept()};
    EXPECT_EQ(write(files, {"{\"a\":", "\"first\"}"}), std::nullopt);
    EXPECT_EQ(get(kept() / "document.json"), "{\"a\":\"first\"}");
    // Two bytes replace thirteen: a write over the old file without truncation would leave its
    // tail behind.
    EXPECT_EQ(write(files, {"{}"}), std::nullopt);
    EXPECT_EQ(get(kept() / "document.json"), "{}");
    EXPECT_THAT(namesIn(kept()), ElementsAre("document.json"));
    struct stat info {};
    ASSERT_EQ(stat((kept() / "document.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the document is the user's alone";

    // Abandoned before it finished: the kept file stays, the temporary goes.
    {
        // The handle dies at the end of this block without finish(), which is what abandons the
        // write.
        auto begun = files.beginWrite("document.json");
        std::get<0>(begun)->append("half a docu");
    }
    EXPECT_EQ(write(files, {"[1]"}), std::nullopt) << "a write after it, in order";
    EXPECT_EQ(get(kept() / "document.json"), "[1]");
    EXPECT_THAT(namesIn(kept()), ElementsAre("document.json"));
}

TEST_F(GtkKeptFilesTest, ATemporaryFileLeftByAnEarlierRunIsRemoved)
{
    std::filesystem::create_directories(kept());
    // The stream is a temporary and closes at the end of this statement, so the leftover is on
    // disk before the GtkKeptFiles is made.
    std::ofstream(kept() / ".document.json-Ab12Cd") << "cut short";
    platform::gtk::GtkKeptFiles files {kept()};
    EXPECT_EQ(write(files, {"{}"}), std::nullopt);
    EXPECT_THAT(namesIn(kept()), ElementsAre("document.json"));
}

TEST_F(GtkKeptFilesTest, PartsReadBackEndOnWholeCharacters)
{
    platform::gtk::GtkKeptFiles files {kept()};
    const std::string text = "\"é🦆x€\"";
    ASSERT_EQ(write(files, {text}), std::nullopt);
    // The text is 12 bytes: a quote (1), é (2), the duck (4), x (1), € (3), a quote (1). The duck
    // fills bytes 3 to 6, so a plain cut at 4, 5 or 6 would split it; 100 takes everything at
    // once. Four is also the longest UTF-8 character, so any character fits in the smallest part.
    for (std::size_t bytes : {4u, 5u, 6u, 100u}) {
        SCOPED_TRACE(bytes);
        auto parts = readAll(files, bytes);
        ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(parts));
        std::string joined;
        for (const std::string& part : std::get<0>(parts)) {
            EXPECT_TRUE(g_utf8_validate(part.data(), static_cast<gssize>(part.size()), nullptr)) << part;
            joined += part;
        }
        // Valid parts alone could still skip or repeat characters; joined, they must give the text
        // exactly.
        EXPECT_EQ(joined, text);
    }
}

TEST_F(GtkKeptFilesTest, OnlyARegularFileOfUtf8TextIsRead)
{
    platform::gtk::GtkKeptFiles files {kept()};
    {
        auto none = readAll(files, 64);
        ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(none));
        EXPECT_THAT(std::get<0>(none), IsEmpty()) << "nothing kept";
    }
    std::filesystem::create_directories(kept());
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo((kept() / "document.json").c_str(), 0600), 0);
    auto fifo = readAll(files, 64);
    ASSERT_TRUE(std::holds_alternative<platform::Error>(fifo)) << "a FIFO does not block the reader";
    EXPECT_THAT(std::get<platform::Error>(fifo).reason, HasSubstr("not a regular file"));
    EXPECT_THAT(std::get<platform::Error>(fifo).description, HasSubstr("it is kept aside as "));

    // Unreadable, the file is set aside whole, never left to be replaced.
    const std::string latin1Text = "{\"a\":\"Caf\xe9\"}";
    // The name must be free again by now, the FIFO having been moved aside. The byte E9 opens a
    // three-byte sequence in UTF-8, but a quote follows it, so the text is invalid.
    std::ofstream(kept() / "document.json", std::ios::binary) << latin1Text;
    auto latin1 = readAll(files, 64);
    ASSERT_TRUE(std::holds_alternative<platform::Error>(latin1));
    EXPECT_EQ(std::get<platform::Error>(latin1).reason, "it is not text");
    EXPECT_FALSE(std::filesystem::exists(kept() / "document.json"));
    std::vector<std::string> aside;
    for (const std::string& name : namesIn(kept())) {
        // The regular-file check comes before get(), which would hang on a FIFO set aside under
        // the same prefix.
        if (name.starts_with("document.json.unreadable-") && std::filesystem::is_regular_file(kept() / name))
            aside.push_back(get(kept() / name));
    }
    EXPECT_THAT(aside, ElementsAre(latin1Text));
}

} // namespace
