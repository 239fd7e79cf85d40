// The panels' type tables and the media type of a picked image.
#include "files/FileTypes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::FileType;

// The dot must be in the last component, so "dir.d/file" has no extension, while a trailing slash
// is ignored and "dir/a.pdf/" still gives "pdf". A leading dot counts as well: ".json" gives
// "json", where std::filesystem::path::extension would return nothing. Letter case is kept, so
// callers that compare must lower it themselves.
TEST(PathExtension, IsTheTextAfterTheLastDotOfTheLastComponent)
{
    const std::pair<const char*, const char*> cases[] = {
        {"photo.png", "png"}, {"Photo.JPG", "JPG"}, {"archive.tar.gz", "gz"}, {"README", ""},
        {"name.", ""}, {".json", "json"}, {"dir.d/file", ""}, {"dir/a.pdf", "pdf"}, {"dir/a.pdf/", "pdf"}, {"", ""},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(files::pathExtension(path), extension) << path;
}

TEST(SavePanelTypes, FollowTheLowerCasedExtension)
{
    const FileType png {"image/png", {"png"}};
    const FileType jpeg {"image/jpeg", {"jpg", "jpeg"}};
    const FileType pdf {"application/pdf", {"pdf"}};
    const FileType json {"application/json", {"json"}};
    // An empty list is the answer for an extension with no save type, not an error. GIF belongs
    // there although the image picker offers it, and "image.png.txt" shows that only the last
    // extension counts.
    const std::pair<const char*, std::vector<FileType>> cases[] = {
        {"a.png", {png}}, {"a.PNG", {png}}, {"a.jpg", {jpeg}}, {"Photo.JPG", {jpeg}}, {"a.jpeg", {jpeg}},
        {"doc.pdf", {pdf}}, {"Project.JSON", {json}}, {"notes.txt", {}}, {"noextension", {}},
        {"picture.gif", {}}, {"image.png.txt", {}},
    };
    for (const auto& [name, types] : cases)
        EXPECT_EQ(files::savePanelTypes(name), types) << name;
}

TEST(PickerTypes, ProjectIsJsonAndImagesAreTheSevenInOrder)
{
    EXPECT_THAT(files::projectFileTypes(), ::testing::ElementsAre(FileType {"application/json", {"json"}}));
    std::vector<std::string> mimeTypes;
    for (const FileType& type : files::imageFileTypes()) {
        // A type without extensions is reported by its media type, and the loop goes on, so the
        // order below is still checked in full.
        EXPECT_FALSE(type.extensions.empty()) << type.mimeType;
        mimeTypes.push_back(type.mimeType);
    }
    EXPECT_THAT(mimeTypes, ::testing::ElementsAre("image/png", "image/jpeg", "image/gif", "image/webp", "image/heic",
                                                  "image/bmp", "image/tiff"));
}

TEST(ImageMimeType, ComesFromTheExtensionAlone)
{
    // None of these files exist, so the answer can rest on the path alone. Unknown or absent
    // extensions fall back to image/png, as with "a.jfif". In "/p.jpg/image" the dot belongs to
    // the folder, so the fallback applies there too, while "a.png.jpg" goes by its last part and
    // is JPEG.
    const std::pair<const char*, const char*> cases[] = {
        {"/p/a.png", "image/png"}, {"/p/a.jpg", "image/jpeg"}, {"/p/a.JPEG", "image/jpeg"},
        {"/p/a.gif", "image/gif"}, {"/p/a.WebP", "image/webp"}, {"/p/a.heic", "image/heic"},
        {"/p/a.bmp", "image/bmp"}, {"/p/a.tiff", "image/tiff"}, {"/p/a.tif", "image/tiff"},
        {"/p/a.jfif", "image/png"}, {"/p/noextension", "image/png"}, {"/p.jpg/image", "image/png"},
        {"/p/a.png.jpg", "image/jpeg"},
    };
    for (const auto& [path, mimeType] : cases)
        EXPECT_EQ(files::imageMimeType(path), mimeType) << path;
}

} // namespace

namespace {

// The panel shows the folder it writes to: a suggested name from the page
// cannot point it anywhere else.
TEST(SuggestedSaveName, IsReducedToItsLastPart)
{
    // The input is a string_view so that one case can hold a zero byte: its length of 7 covers
    // "a", the zero, and "b.png", and the zero is dropped from the result. Only "/" separates
    // parts, so the backslash name stays whole. An empty last part, "." and ".." are no usable
    // file names and become "Untitled", yet ".bashrc" keeps its leading dot.
    const struct {
        std::string_view suggested;
        const char* shown;
    } cases[] = {
        {"plan.json", "plan.json"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/cron.d/x.png", "x.png"},
        {"a/b/c.pdf", "c.pdf"},
        {"..\\win.png", "..\\win.png"},
        {std::string_view("a\0b.png", 7), "ab.png"},
        {"", "Untitled"},
        {".", "Untitled"},
        {"..", "Untitled"},
        {"folder/", "Untitled"},
        {"/", "Untitled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::suggestedSaveName(c.suggested), c.shown) << c.suggested;
}

} // namespace
