// Whole-file reads and replacing writes on the real file system through GIO.
#include "TempFolder.h"
#include "platform/gtk/GtkFiles.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace {

using ::testing::HasSubstr;

void put(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string get(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Outcome = platform::FileRead::Outcome;

// Reads through the worker and waits on this thread's main context for the
// completion, as the app's main loop would.
platform::FileRead readNow(const std::filesystem::path& path, platform::ReadAs as = platform::ReadAs::Bytes,
                           std::uint64_t limit = 1 << 30)
{
    std::optional<platform::FileRead> done;
    platform::gtk::GtkFiles().readFile(path, limit, as, [&](platform::FileRead read) { done = std::move(read); });
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(done) << "the read ended: " << path;
    return done ? std::move(*done) : platform::FileRead {};
}

TEST(GtkFiles, ReadsTextUnchangedAndRefusesBytesThatAreNotUtf8)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty.json", "", true},
        {"crlf.json", "{\"a\": \"Caf\xc3\xa9 \xf0\x9f\x8e\xa8\"}\r\n\r\n", true},
        {"nul.json", std::string("a\0b", 3), true},
        {"latin1.json", "{\"a\": \"Caf\xe9\"}", false},
        {"truncated.json", "\"\xf0\x9f\x8e\"", false},
        {"overlong.json", "\xc0\xaf", false},
        {"bom-then-bad.json", "\xef\xbb\xbf{}\xff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(folder.path() / c.name, c.bytes);
        platform::FileRead text = readNow(folder.path() / c.name, platform::ReadAs::Utf8Text);
        if (c.valid) {
            ASSERT_EQ(text.outcome, Outcome::Read);
            EXPECT_EQ(text.contents, c.bytes);
        } else {
            ASSERT_EQ(text.outcome, Outcome::Failed);
            EXPECT_THAT(text.error.description, HasSubstr(c.name));
        }
        platform::FileRead bytes = readNow(folder.path() / c.name);
        ASSERT_EQ(bytes.outcome, Outcome::Read);
        EXPECT_EQ(bytes.contents, c.bytes);
    }
}

// Only regular files are read, and only up to the limit: nothing that is not
// a file can block the read or fill the memory.
TEST(GtkFiles, ReadsOnlyRegularFilesWithinTheLimit)
{
    TempFolder folder;
    const auto fifo = folder.path() / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, folder.path() / "to-fifo.json");
    std::filesystem::create_symlink("/dev/zero", folder.path() / "zero.json");
    std::filesystem::create_symlink("/dev/urandom", folder.path() / "random.png");
    std::filesystem::create_directory(folder.path() / "folder.json");
    const auto sparse = folder.path() / "sparse.json";
    put(sparse, "");
    std::filesystem::resize_file(sparse, 40'000'000'000);
    put(folder.path() / "limit.json", std::string(100, 'x'));
    put(folder.path() / "over.json", std::string(101, 'x'));

    const struct {
        std::filesystem::path path;
        Outcome outcome;
        std::uint64_t size;
    } cases[] = {
        {fifo, Outcome::NotRegularFile, 0},
        {folder.path() / "to-fifo.json", Outcome::NotRegularFile, 0},
        {folder.path() / "zero.json", Outcome::NotRegularFile, 0},
        {folder.path() / "random.png", Outcome::NotRegularFile, 0},
        {folder.path() / "folder.json", Outcome::Folder, 0},
        {sparse, Outcome::TooLarge, 40'000'000'000},
        {folder.path() / "limit.json", Outcome::Read, 0},
        {folder.path() / "over.json", Outcome::TooLarge, 101},
        // A regular file that reports no size grows past the limit as it is read.
        {"/proc/self/maps", Outcome::TooLarge, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform::FileRead read = readNow(c.path, platform::ReadAs::Bytes, 100);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.size, c.size);
    }
    for (const auto& missing : {folder.path() / "missing.json", folder.path() / "dangling.json"}) {
        if (missing.filename() == "dangling.json")
            std::filesystem::create_symlink(folder.path() / "nowhere", missing);
        platform::FileRead read = readNow(missing);
        EXPECT_EQ(read.outcome, Outcome::Failed) << missing;
        EXPECT_THAT(read.error.description, HasSubstr("g-io-error-quark")) << missing;
        EXPECT_EQ(read.error.reason, "No such file or directory") << missing;
    }
}

TEST(GtkFiles, ReadsALargeFileWhole)
{
    TempFolder folder;
    std::string big(5'000'003, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + i / 977);
    put(folder.path() / "big.bin", big);
    platform::FileRead read = readNow(folder.path() / "big.bin");
    ASSERT_EQ(read.outcome, Outcome::Read);
    EXPECT_EQ(read.contents, big);
}

TEST(GtkFiles, WriteReplacesTheFileAndASymlinkWithoutFollowingIt)
{
    TempFolder folder;
    platform::gtk::GtkFiles files;
    const auto outside = folder.path() / "outside.txt";
    const auto inside = folder.path() / "inside";
    std::filesystem::create_directory(inside);
    put(outside, "untouched");
    put(inside / "old.txt", "old contents that are longer");
    std::filesystem::create_symlink(outside, inside / "link.txt");

    EXPECT_FALSE(files.writeFile(inside / "old.txt", "new"));
    EXPECT_FALSE(files.writeFile(inside / "link.txt", "written"));
    EXPECT_FALSE(files.writeFile(inside / "fresh.bin", std::string_view("\0\1", 2)));

    EXPECT_EQ(get(inside / "old.txt"), "new");
    EXPECT_FALSE(std::filesystem::is_symlink(inside / "link.txt"));
    EXPECT_EQ(get(inside / "link.txt"), "written");
    EXPECT_EQ(get(outside), "untouched");
    EXPECT_EQ(get(inside / "fresh.bin"), std::string("\0\1", 2));
    struct stat info {};
    ASSERT_EQ(stat((inside / "fresh.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    std::optional<platform::Error> error = files.writeFile(inside / "gone" / "a.txt", "x");
    ASSERT_TRUE(error);
    EXPECT_THAT(error->description, HasSubstr("g-file-error-quark"));
    EXPECT_EQ(error->reason, "No such file or directory") << "the reason names no path: " << error->description;
    // GLib names the temporary file it tried first; the line names the chosen one.
    EXPECT_THAT(error->description, HasSubstr("gone/a.txt”"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(inside))
        ++entries;
    EXPECT_EQ(entries, 3) << "no temporary file is left behind";
}

} // namespace
