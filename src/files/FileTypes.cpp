// Type tables of the panels and of picked images.
#include "files/FileTypes.h"

#include <algorithm>
#include <array>

namespace files {

namespace {

// Pairs media types with file extensions, then uses these tables in two directions. Some functions
// hand a fixed subset to a panel, while others take a file name and look up its extension. Every
// lookup runs the name through pathExtension and lowerAscii before hasExtension compares exactly,
// so the extensions listed here must be lower case and without a dot. Nothing here opens a file.
const platform::FileType kPng {"image/png", {"png"}};
const platform::FileType kJpeg {"image/jpeg", {"jpg", "jpeg"}};
const platform::FileType kPdf {"application/pdf", {"pdf"}};
const platform::FileType kJson {"application/json", {"json"}};
const platform::FileType kGif {"image/gif", {"gif"}};
const platform::FileType kWebp {"image/webp", {"webp"}};
const platform::FileType kHeic {"image/heic", {"heic"}};
const platform::FileType kBmp {"image/bmp", {"bmp"}};
const platform::FileType kTiff {"image/tiff", {"tiff", "tif"}};
const platform::FileType kExcalidraw {"application/vnd.excalidraw+json", {"excalidraw"}};
const platform::FileType kDrawio {"application/vnd.jgraph.mxfile", {"drawio"}};
const platform::FileType kMermaid {"text/vnd.mermaid", {"mmd", "mermaid"}};
const platform::FileType kSvg {"image/svg+xml", {"svg"}};

std::string lowerAscii(std::string text)
{
    // Changes only A to Z, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
    // through unaltered.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

bool hasExtension(const platform::FileType& type, const std::string& extension)
{
    return std::find(type.extensions.begin(), type.extensions.end(), extension) != type.extensions.end();
}

} // namespace

std::string pathExtension(std::string_view path)
{
    // Trailing slashes go first, so "a/b.png/" still gives "png"; a lone "/" is kept here and
    // becomes empty below.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    const std::size_t dot = path.rfind('.');
    // "a.tar.gz" gives "gz" and ".png" gives "png"; "name." gives an empty string, just as a name
    // without a dot does.
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::vector<platform::FileType> savePanelTypes(std::string_view fileName)
{
    const std::string extension = lowerAscii(pathExtension(fileName));
    for (const platform::FileType* type : {&kPng, &kJpeg, &kPdf, &kJson}) {
        if (hasExtension(*type, extension))
            return {*type};
    }
    return {};
}

std::vector<platform::FileType> projectFileTypes() { return {kJson}; }

std::vector<platform::FileType> diagramFileTypes() { return {kExcalidraw, kDrawio, kMermaid}; }

bool isDiagramFile(const std::filesystem::path& file)
{
    const std::string extension = lowerAscii(pathExtension(file.filename().string()));
    // Tested apart from the tables because adding "xml" to kDrawio would also make
    // diagramFileTypes offer it in the panel.
    if (extension == "xml")
        return true;
    for (const platform::FileType* type : {&kExcalidraw, &kDrawio, &kMermaid}) {
        if (hasExtension(*type, extension))
            return true;
    }
    return false;
}

std::vector<platform::FileType> documentPictureTypes() { return {kPng, kSvg}; }

std::string suggestedSaveName(std::string_view name)
{
    std::string base(name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1));
    // Must come before the checks below: a "." and "." with a NUL between them turns into ".."
    // only here.
    std::erase(base, '\0');
    if (base.empty() || base == "." || base == "..")
        return "Untitled";
    return base;
}

std::vector<platform::FileType> imageFileTypes() { return {kPng, kJpeg, kGif, kWebp, kHeic, kBmp, kTiff}; }

std::string imageMimeType(const std::filesystem::path& file)
{
    const std::string extension = lowerAscii(pathExtension(file.filename().string()));
    // Includes kSvg, which imageFileTypes leaves out, so an SVG opened another way is not labelled
    // as PNG.
    for (const platform::FileType* type : {&kPng, &kJpeg, &kGif, &kWebp, &kHeic, &kBmp, &kTiff, &kSvg}) {
        if (hasExtension(*type, extension))
            return type->mimeType;
    }
    return kPng.mimeType;
}

} // namespace files
