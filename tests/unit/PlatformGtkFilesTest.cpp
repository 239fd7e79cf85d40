// Whole-file reads and replacing writes on the real file system through GIO.
#include "TempFolder.h"
#include "platform/gtk/files/GtkFiles.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <thread>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;

// Exercises file access on a real temporary folder. Reads run on a worker and report to a callback
// on the main context, so a helper here turns that loop until the result is in; writes return
// their error directly. The input files are made with plain streams, in binary mode and with
// explicit lengths, so that NUL bytes and line ends reach the disk as given. The reading tests
// cover text, raw bytes, pictures and the size limit, and the writing test covers replacement,
// links and leftovers.
void put(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string get(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy each byte, whitespace included. A file that cannot be opened
    // gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Outcome = platform::FileRead::Outcome;

// Reads through the worker and waits on this thread's main context for the
// completion, as the app's main loop would.
platform::FileRead readNow(const std::filesystem::path& path, platform::ReadAs as = platform::ReadAs::Bytes,
                           std::uint64_t limit = 1 << 30)
{
    std::optional<platform::FileRead> done;
    // The files object is a temporary that ends with this statement, so the completion has to work
    // without it.
    platform::gtk::GtkFiles().readFile(path, limit, as, [&](platform::FileRead read) { done = std::move(read); });
    // Monotonic time in microseconds, so a change of the wall clock cannot shorten or stretch the
    // 20 seconds.
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(done) << "the read ended: " << path;
    // After a timeout an empty result is returned, so the caller fails on its own checks instead
    // of reading an empty optional.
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
    // The valid cases include no bytes at all and an embedded NUL, which needs the explicit length
    // 3. The bad ones are a lone 0xe9, three bytes of a four-byte sequence, a two-byte form of
    // "/", and 0xff after a good start.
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
        // The same file read as bytes succeeds in each case: the UTF-8 check belongs to text reads
        // alone.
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
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so an ordinary
    // open would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, folder.path() / "to-fifo.json");
    std::filesystem::create_symlink("/dev/zero", folder.path() / "zero.json");
    std::filesystem::create_symlink("/dev/urandom", folder.path() / "random.png");
    std::filesystem::create_directory(folder.path() / "folder.json");
    const auto sparse = folder.path() / "sparse.json";
    put(sparse, "");
    // Sets the size without writing any data, so the limit can be tested against 40 GB quickly.
    std::filesystem::resize_file(sparse, 40'000'000'000);
    // This pair brackets the limit of 100 used below: exactly 100 bytes are read, 101 are too
    // many.
    put(folder.path() / "limit.json", std::string(100, 'x'));
    put(folder.path() / "over.json", std::string(101, 'x'));

    const struct {
        std::filesystem::path path;
        Outcome outcome;
        // Filled only when the file is refused for the size it reports. The last case reports
        // none, so it is found too large while reading and stays at 0.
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
        // The link is made here, pointing to nothing, so both paths end in the same error: one has
        // no entry, the other no target.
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
    // The second half of the header gives the directory's offset, 8, right behind it. The length
    // is passed because the bytes contain NULs.
    std::string t("II*\0\x08\0\0\0", 8);
    auto u16 = [&](unsigned v) { t += static_cast<char>(v & 0xff); t += static_cast<char>(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xffff); u16(v >> 16); };
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        u16(tag); u16(type); u32(count);
        // A single 16-bit value sits in the first half of the four-byte field and is padded. Three
        // of them need 6 bytes, so there the field holds an offset instead.
        if (type == 3 && count == 1) { u16(value); u16(0); } else { u32(value); }
    };
    // Must equal the number of entries that follow, and it fixes the offsets they use: 8 + 2 + 9 ×
    // 12 + 4 = 122 for the three sample sizes, and 6 bytes later, at 128, the pixels. Adding an
    // entry moves both by 12.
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
    // Guards the slices below, which reach up to byte 24.
    ASSERT_GT(read.contents.size(), 24u);
    EXPECT_EQ(read.contents.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Width and height, high byte first, follow the 8-byte signature and the first chunk's 4-byte
    // length and 4-byte type, hence offset 16.
    EXPECT_EQ(read.contents.substr(16, 8), std::string("\0\0\0\x02\0\0\0\x01", 8)) << "2 × 1";
    platform::FileRead junk = readNow(folder.path() / "junk.tif", platform::ReadAs::PictureAsPng);
    EXPECT_EQ(junk.outcome, Outcome::Failed);
    EXPECT_THAT(junk.error.description, HasSubstr("junk.tif"));
    EXPECT_TRUE(platform::gtk::GtkFiles().decodesPicture("image/tiff"));
    EXPECT_FALSE(platform::gtk::GtkFiles().decodesPicture("image/x-unheard-of"));
}

// What examines a read's contents runs on the read's thread, never the main
// loop's, and only for a file that was read; the completion sees its result.
TEST(GtkFiles, ExaminesWhatWasReadOffTheMainLoop)
{
    TempFolder folder;
    put(folder.path() / "picture.png", "bytes");
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const char* name : {"picture.png", "missing.png"}) {
        SCOPED_TRACE(name);
        auto seen = std::make_shared<std::optional<std::pair<std::string, std::thread::id>>>();
        std::optional<platform::FileRead> done;
        std::optional<std::string> seenAtCompletion;
        platform::gtk::GtkFiles().readFileAndExamine(
            folder.path() / name, 1 << 20, platform::ReadAs::Bytes,
            [seen](const std::string& contents) { *seen = std::pair(contents, std::this_thread::get_id()); },
            [&, seen](platform::FileRead read) {
                done = std::move(read);
                seenAtCompletion = *seen ? (*seen)->first : "nothing";
            });
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!done && g_get_monotonic_time() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        ASSERT_TRUE(done);
        if (std::string(name) == "picture.png") {
            EXPECT_EQ(seenAtCompletion, "bytes");
            EXPECT_NE((*seen)->second, mainThread);
        } else {
            EXPECT_EQ(done->outcome, Outcome::Failed);
            EXPECT_EQ(seenAtCompletion, "nothing");
        }
    }
}

TEST(GtkFiles, ReadsALargeFileWhole)
{
    TempFolder folder;
    std::string big(5'000'003, '\0');
    // The first term alone repeats every 256 bytes. The second shifts the pattern every 977, so
    // blocks that were lost or swapped would show.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + i / 977);
    put(folder.path() / "big.bin", big);
    platform::FileRead read = readNow(folder.path() / "big.bin");
    ASSERT_EQ(read.outcome, Outcome::Read);
    EXPECT_EQ(read.contents, big);
}

struct stat statOf(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The stamp of a read is the version the bytes are of; a write in place that
// keeps the size and sets the modification time back still changes it.
TEST(GtkFiles, StampsTellEveryWriteApart)
{
    TempFolder folder;
    platform::gtk::GtkFiles files;
    const auto path = folder.path() / "plan.json";
    put(path, "{\"a\":1}");
    platform::FileRead read = readNow(path);
    ASSERT_EQ(read.outcome, Outcome::Read);
    EXPECT_EQ(files.fileStamp(path), read.stamp);
    EXPECT_EQ(read.stamp.size, 7u);
    EXPECT_EQ(files.fileStamp(path), files.fileStamp(path));

    struct stat before = statOf(path);
    // The change time moves on at the clock's coarse steps.
    g_usleep(20'000);
    put(path, "{\"a\":2}");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(statOf(path).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_NE(files.fileStamp(path), read.stamp);

    // Another file renamed over it, however like the first.
    const auto other = folder.path() / "other.json";
    put(other, "{\"a\":2}");
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    const std::optional<platform::FileStamp> inPlace = files.fileStamp(path);
    std::filesystem::rename(other, path);
    EXPECT_NE(files.fileStamp(path), inPlace);
    EXPECT_EQ(files.fileStamp(folder.path() / "missing.json"), std::nullopt);
}

// Another program that writes the file while it is read: the bytes read are
// never half of one version and half of another. One that keeps writing is
// reported once a few reads have all seen it change. A loaded machine may
// leave the writer unscheduled through a whole read, which then reads one
// version whole; so the writer gets a few tries to be caught.
TEST(GtkFiles, AFileThatChangesWhileItIsReadIsReadAgainOrReported)
{
    TempFolder folder;
    const auto path = folder.path() / "busy.json";
    // Large enough that each read takes a while, so the writer changes the
    // file during a read however the two threads are scheduled.
    put(path, std::string(64'000'000, ' '));
    std::optional<platform::FileRead> reported;
    for (int attempt = 0; attempt < 5 && !reported; ++attempt) {
        const auto sizeBefore = std::filesystem::file_size(path);
        std::atomic<bool> stop = false;
        std::thread writer([&] {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            while (!stop)
                out << ' ' << std::flush;
        });
        while (std::filesystem::file_size(path) == sizeBefore)
            std::this_thread::yield();
        platform::FileRead busy = readNow(path);
        stop = true;
        writer.join();
        if (busy.outcome == Outcome::Failed) {
            reported = std::move(busy);
        } else {
            ASSERT_EQ(busy.outcome, Outcome::Read);
            EXPECT_EQ(busy.contents.size(), busy.stamp.size) << "the bytes read are the version stamped";
        }
    }
    ASSERT_TRUE(reported) << "a file written all through five reads was never reported";
    EXPECT_THAT(reported->error.description, HasSubstr("“busy.json” kept changing while it was read (3 times)"));
    EXPECT_EQ(reported->error.reason, "it kept changing while it was read");

    platform::FileRead still = readNow(path);
    ASSERT_EQ(still.outcome, Outcome::Read);
    EXPECT_EQ(still.contents.size(), std::filesystem::file_size(path));
    EXPECT_EQ(still.stamp, platform::gtk::GtkFiles().fileStamp(path));
}

// The app's own files are read at once, so nothing there may block or be
// large: only a regular file, never through a symlink, within the limit.
TEST(GtkFiles, ReadsOwnFilesOnlyAsSmallRegularFiles)
{
    TempFolder folder;
    platform::gtk::GtkFiles files;
    put(folder.path() / "state", std::string("caf\xe9\n", 5));
    put(folder.path() / "large", std::string(101, 'x'));
    ASSERT_EQ(mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("state", folder.path() / "link");
    std::filesystem::create_directory(folder.path() / "folder");
    const struct {
        const char* name;
        Outcome outcome;
    } cases[] = {
        {"state", Outcome::Read}, {"large", Outcome::TooLarge},  {"fifo", Outcome::NotRegularFile},
        {"link", Outcome::Failed}, {"folder", Outcome::Folder}, {"missing", Outcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FileRead read = files.readOwnFile(folder.path() / c.name, 100);
        EXPECT_EQ(read.outcome, c.outcome);
        if (c.outcome == Outcome::Read) {
            EXPECT_EQ(read.contents, std::string("caf\xe9\n", 5)) << "the bytes as they are";
        }
    }
}

TEST(GtkFiles, FileUrisKeepAnyFileName)
{
    platform::gtk::GtkFiles files;
    for (const std::filesystem::path path : {"/home/u/caf\xe9.json", "/home/u/a\tb\nc%20 d.json", "/"}) {
        SCOPED_TRACE(path);
        const std::string uri = files.fileUri(path);
        EXPECT_TRUE(uri.starts_with("file:///")) << uri;
        EXPECT_EQ(uri.find_first_of("\t\n\xe9"), std::string::npos) << uri;
        EXPECT_EQ(files.pathFromUri(uri), path);
    }
    EXPECT_EQ(files.fileUri("/home/u/caf\xe9.json"), "file:///home/u/caf%E9.json");
    for (const char* bad : {"", "relative", "http://example.com/a", "file:///bad%zz", "file://otherhost/x"})
        EXPECT_EQ(files.pathFromUri(bad), std::nullopt) << bad;
}

// Saving keeps what the file is besides its bytes: its mode and owner, its
// hard links, a symlink the user chose; only a name the page chose replaces a
// symlink rather than write through it.
TEST(GtkFiles, WriteKeepsModeOwnerLinksAndSymlinks)
{
    TempFolder folder;
    platform::gtk::GtkFiles files;
    const auto at = [&](const char* name) { return folder.path() / name; };
    using Links = platform::SymlinkAtPath;
    struct Case {
        const char* name;
        // Makes the file to be written and returns the path to write.
        std::function<std::filesystem::path()> make;
        Links links;
        std::function<void(const std::filesystem::path&)> check;
    };
    const mode_t umaskBefore = umask(022);
    const Case cases[] = {
        {"private file", [&] { put(at("private"), "old"); chmod(at("private").c_str(), 0600); return at("private"); },
         Links::WriteThrough,
         [&](const auto& path) { EXPECT_EQ(statOf(path).st_mode & 07777, 0600u); }},
        {"shared file under umask 077",
         [&] { put(at("shared"), "old"); chmod(at("shared").c_str(), 0664); umask(077); return at("shared"); },
         Links::WriteThrough,
         [&](const auto& path) { umask(022); EXPECT_EQ(statOf(path).st_mode & 07777, 0664u); }},
        {"two hard links",
         [&] {
             put(at("linked"), "old");
             chmod(at("linked").c_str(), 0600);
             std::filesystem::create_hard_link(at("linked"), at("other-link"));
             return at("linked");
         },
         Links::WriteThrough,
         [&](const auto& path) {
             EXPECT_EQ(statOf(path).st_nlink, 2u);
             EXPECT_EQ(statOf(path).st_ino, statOf(at("other-link")).st_ino);
             EXPECT_EQ(get(at("other-link")), "new");
             EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
         }},
        {"symlink written through",
         [&] { put(at("target"), "old"); std::filesystem::create_symlink("target", at("link")); return at("link"); },
         Links::WriteThrough,
         [&](const auto& path) {
             EXPECT_TRUE(std::filesystem::is_symlink(path));
             EXPECT_EQ(get(at("target")), "new");
         }},
        {"symlink replaced",
         [&] { put(at("kept"), "old"); std::filesystem::create_symlink("kept", at("replaced")); return at("replaced"); },
         Links::Replace,
         [&](const auto& path) {
             EXPECT_FALSE(std::filesystem::is_symlink(path));
             EXPECT_EQ(get(at("kept")), "old");
         }},
        {"new file", [&] { return at("fresh"); }, Links::WriteThrough,
         [&](const auto& path) { EXPECT_EQ(statOf(path).st_mode & 07777, 0644u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = c.make();
        EXPECT_FALSE(files.writeFile(path, "new", c.links));
        EXPECT_EQ(get(path), "new");
        c.check(path);
    }
    umask(umaskBefore);

    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 9) << "no temporary file is left behind";
}

// Run as root, the owner of another user's file carries over; run as a user
// who may write another's file but not give files away, the file is written
// in place and stays its owner's.
TEST(GtkFiles, WriteKeepsAnotherUsersFileTheirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of another user";
    TempFolder folder;
    const auto theirs = folder.path() / "theirs.json";
    put(theirs, "old");
    ASSERT_EQ(chown(theirs.c_str(), 4321, 4321), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0640), 0);
    EXPECT_FALSE(platform::gtk::GtkFiles().writeFile(theirs, "by root", platform::SymlinkAtPath::WriteThrough));
    EXPECT_EQ(get(theirs), "by root");
    EXPECT_EQ(statOf(theirs).st_uid, 4321u);
    EXPECT_EQ(statOf(theirs).st_mode & 07777, 0640u);

    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    const pid_t child = fork();
    if (child == 0) {
        // An unprivileged user of its own, no other user's groups.
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(4322) == 0 && setuid(4322) == 0;
        _exit(dropped && !platform::gtk::GtkFiles().writeFile(theirs, "by another", platform::SymlinkAtPath::WriteThrough)
                  ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool written = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // GLib 2.74 writes such a file in place; later versions (2.84 on Debian
    // 13) refuse the save instead, which the app reports. Either way the
    // file stays its owner's, with its mode, and whole.
    if (!GLIB_CHECK_VERSION(2, 76, 0)) {
        EXPECT_TRUE(written);
    }
    EXPECT_EQ(get(theirs), written ? "by another" : "by root");
    EXPECT_EQ(statOf(theirs).st_uid, 4321u);
    EXPECT_EQ(statOf(theirs).st_mode & 07777, 0666u);
}

TEST(GtkFiles, WriteFailuresNameTheFileAndNeverBlock)
{
    TempFolder folder;
    platform::gtk::GtkFiles files;
    ASSERT_EQ(mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "folder");
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {folder.path() / "gone" / "a.txt", "No such file or directory"},
        {folder.path() / "fifo", "Not a regular file"},
        {folder.path() / "folder", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<platform::Error> error = files.writeFile(c.path, "x", platform::SymlinkAtPath::WriteThrough);
        ASSERT_TRUE(error);
        EXPECT_THAT(error->description, HasSubstr("g-io-error-quark"));
        EXPECT_EQ(error->reason, c.reason) << "the reason names no path: " << error->description;
        EXPECT_THAT(error->description, HasSubstr("Failed to save “" + c.path.string() + "”"));
    }
}

} // namespace
