// Whole-file reads and replacing writes on the real file system through GIO.
#include "TempFolder.h"
#include "platform/gtk/files/GtkFiles.h"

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

// A 2 × 1 uncompressed RGB TIFF: one red pixel, one blue.
std::string tinyTiff()
{
    std::string t("II*\0\x08\0\0\0", 8);
    auto u16 = [&](unsigned v) { t += static_cast<char>(v & 0xff); t += static_cast<char>(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xffff); u16(v >> 16); };
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        u16(tag); u16(type); u32(count);
        if (type == 3 && count == 1) { u16(value); u16(0); } else { u32(value); }
    };
    u16(9);
    entry(256, 3, 1, 2);
    entry(257, 3, 1, 1);
    entry(258, 3, 3, 122);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, 128);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, 1);
    entry(279, 4, 1, 6);
    u32(0);
    u16(8); u16(8); u16(8);
    t += std::string("\xff\0\0\0\0\xff", 6);
    return t;
}

// A picture the page's engine cannot show is decoded here and given as PNG;
// one that does not decode is a failure, never bytes passed on.
TEST(GtkFiles, ReadsAPictureAsPng)
{
    TempFolder folder;
    put(folder.path() / "scan.tif", tinyTiff());
    put(folder.path() / "junk.tif", "II*\0 not really");
    platform::FileRead read = readNow(folder.path() / "scan.tif", platform::ReadAs::PictureAsPng);
    ASSERT_EQ(read.outcome, Outcome::Read) << read.error.description;
    ASSERT_GT(read.contents.size(), 24u);
    EXPECT_EQ(read.contents.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(read.contents.substr(16, 8), std::string("\0\0\0\x02\0\0\0\x01", 8)) << "2 × 1";
    platform::FileRead junk = readNow(folder.path() / "junk.tif", platform::ReadAs::PictureAsPng);
    EXPECT_EQ(junk.outcome, Outcome::Failed);
    EXPECT_THAT(junk.error.description, HasSubstr("junk.tif"));
    EXPECT_TRUE(platform::gtk::GtkFiles().decodesPicture("image/tiff"));
    EXPECT_FALSE(platform::gtk::GtkFiles().decodesPicture("image/x-unheard-of"));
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
