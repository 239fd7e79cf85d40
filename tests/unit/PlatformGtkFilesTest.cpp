// Whole-file reads and replacing writes on the real file system through GIO.
#include "TempFolder.h"
#include "platform/gtk/GtkFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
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

TEST(GtkFiles, ReadsTextUnchangedAndRefusesBytesThatAreNotUtf8)
{
    TempFolder folder;
    platform::gtk::GtkFiles files;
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
        platform::Result<std::string> text = files.readTextFile(folder.path() / c.name);
        if (c.valid) {
            ASSERT_TRUE(std::holds_alternative<std::string>(text));
            EXPECT_EQ(std::get<std::string>(text), c.bytes);
        } else {
            ASSERT_TRUE(std::holds_alternative<platform::Error>(text));
            EXPECT_THAT(std::get<platform::Error>(text).description, HasSubstr(c.name));
        }
        platform::Result<platform::Bytes> bytes = files.readFile(folder.path() / c.name);
        ASSERT_TRUE(std::holds_alternative<platform::Bytes>(bytes));
        EXPECT_EQ(std::get<platform::Bytes>(bytes), platform::Bytes(c.bytes.begin(), c.bytes.end()));
    }

    for (const auto& unreadable : {folder.path() / "missing.json", folder.path()}) {
        platform::Result<platform::Bytes> read = files.readFile(unreadable);
        ASSERT_TRUE(std::holds_alternative<platform::Error>(read)) << unreadable;
        EXPECT_THAT(std::get<platform::Error>(read).description, HasSubstr("g-io-error-quark"));
    }
}

TEST(GtkFiles, ReadsALargeFileWhole)
{
    TempFolder folder;
    std::string big(5'000'003, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + i / 977);
    put(folder.path() / "big.bin", big);
    platform::Result<platform::Bytes> read = platform::gtk::GtkFiles().readFile(folder.path() / "big.bin");
    ASSERT_TRUE(std::holds_alternative<platform::Bytes>(read));
    EXPECT_EQ(std::get<platform::Bytes>(read), platform::Bytes(big.begin(), big.end()));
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
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(inside))
        ++entries;
    EXPECT_EQ(entries, 3) << "no temporary file is left behind";
}

} // namespace
