// Opening a project or a picture for the page.
#include "files/OpenFile.h"

#include "files/DataUrl.h"
#include "files/FileTypes.h"
#include "files/PictureDocument.h"
#include "files/SaveOutcome.h"

#include <cstdio>
#include <span>

namespace files {

namespace {

// Types the page's browser engine cannot show: converted natively.
bool convertedToPng(const std::string& mediaType) { return mediaType == "image/tiff" || mediaType == "image/heic"; }

const char* kindName(OpenKind kind)
{
    switch (kind) {
    case OpenKind::Project:
        return "a project";
    case OpenKind::Diagram:
        return "a diagram";
    case OpenKind::Picture:
        break;
    }
    return "a picture";
}

std::string oneDecimal(double value, const char* unit)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown(text);
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
        shown.resize(shown.size() - 2);
    return shown + " " + unit;
}

// The page's word on a file it asked for or was sent; it shows it to the user.
void tellPage(platform::Services& services, const std::weak_ptr<webhost::PageCallbacks>& page,
              const std::filesystem::path& path, const std::string& reason)
{
    std::shared_ptr<webhost::PageCallbacks> callbacks = page.lock();
    if (!callbacks)
        return;
    std::string json = "{\"kind\":\"open\",\"status\":\"failed\",\"name\":";
    json += jsonString(services.files.displayName(path));
    json += ",\"error\":";
    json += jsonString(reason);
    json += '}';
    callbacks->sendOpenResultToJavaScript(std::move(json));
}

void deliver(platform::Services& services, const std::weak_ptr<webhost::PageCallbacks>& page,
             const std::filesystem::path& path, OpenKind kind, DocumentFiles* documents, platform::FileRead read)
{
    const std::string name = path.filename().string();
    if (std::optional<std::string> reason = refusalReason(read, kind)) {
        services.log.line("❌ Cannot open " + name + ": " + *reason);
        tellPage(services, page, path, *reason);
        return;
    }
    if (read.outcome != platform::FileRead::Outcome::Read) {
        services.log.line((kind != OpenKind::Picture ? "❌ Error reading file: " : "❌ Error reading image: ")
                          + read.error.description);
        tellPage(services, page, path, read.error.reason.empty() ? "the file could not be read" : read.error.reason);
        return;
    }
    std::shared_ptr<webhost::PageCallbacks> callbacks = page.lock();
    if (kind == OpenKind::Diagram) {
        // The text goes to the page unread, as a project's does; the page
        // hears the file's name alone, so that the diagram becomes a new
        // document named after it and no save writes over it.
        if (callbacks) {
            callbacks->sendDocumentFileToJavaScript(documentNameJson(services.files.displayName(path)));
            callbacks->sendFileContentToJavaScript(std::move(read.contents));
        }
        services.log.line("✅ File loaded: " + name);
        return;
    }
    if (kind == OpenKind::Project) {
        // The text goes to the page unread, checked only to be UTF-8 (and
        // escaped on the way in).
        if (callbacks) {
            // The page hears the file's name and token, never its path.
            if (documents)
                callbacks->sendDocumentFileToJavaScript(
                    documentFileJson(services.files.displayName(path), documents->remember(path, read.stamp)));
            callbacks->sendFileContentToJavaScript(std::move(read.contents));
        }
        if (documents)
            services.recentFiles.addProject(path);
        services.log.line("✅ File loaded: " + name);
        return;
    }
    // The bytes are the user's chosen file, passed on as they are (or, for a
    // type the page cannot show, as the PNG the platform made of it); the
    // media type comes from the name alone.
    if (callbacks) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.contents.data());
        const std::string type = convertedToPng(imageMimeType(path)) ? "image/png" : imageMimeType(path);
        std::string dataURL = makeDataURL(type, std::span(bytes, read.contents.size()));
        read.contents = {};
        callbacks->sendImageToJavaScript(std::move(dataURL));
    }
    services.log.line("✅ Image loaded: " + name);
}

void deliverPicture(platform::Services& services, const std::weak_ptr<webhost::PageCallbacks>& page,
                    const std::filesystem::path& path, PictureDocumentOpen how, platform::FileRead read,
                    PictureDocument found)
{
    const std::string name = path.filename().string();
    if (std::optional<std::string> reason = refusalReason(read, OpenKind::Picture)) {
        services.log.line("❌ Cannot open " + name + ": " + *reason);
        tellPage(services, page, path, *reason);
        return;
    }
    if (read.outcome != platform::FileRead::Outcome::Read) {
        services.log.line("❌ Error reading image: " + read.error.description);
        tellPage(services, page, path, read.error.reason.empty() ? "the file could not be read" : read.error.reason);
        return;
    }
    if (found.status == PictureDocument::Status::Refused) {
        services.log.line("❌ Cannot open " + name + ": " + found.reason);
        tellPage(services, page, path, found.reason);
        return;
    }
    std::shared_ptr<webhost::PageCallbacks> callbacks = page.lock();
    if (found.status == PictureDocument::Status::Found && how == PictureDocumentOpen::AsDocument) {
        if (callbacks)
            callbacks->sendFileContentToJavaScript(std::move(found.text));
        services.log.line("✅ Document loaded from picture: " + name);
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.contents.data());
    std::string dataURL = makeDataURL(imageMimeType(path), std::span(bytes, read.contents.size()));
    read.contents = {};
    if (found.status == PictureDocument::Status::Found) {
        if (callbacks) {
            std::string json = "{\"name\":" + jsonString(services.files.displayName(path)) + ",\"picture\":";
            json += jsonString(dataURL);
            dataURL = {};
            json += ",\"document\":";
            json += jsonString(found.text);
            found.text = {};
            json += '}';
            callbacks->sendDroppedPictureToJavaScript(std::move(json));
        }
        services.log.line("✅ Picture with its document loaded: " + name);
        return;
    }
    if (callbacks)
        callbacks->sendImageToJavaScript(std::move(dataURL));
    services.log.line("✅ Image loaded: " + name);
}

} // namespace

std::uint64_t sizeLimit(OpenKind kind)
{
    switch (kind) {
    case OpenKind::Project:
        return kProjectSizeLimit;
    case OpenKind::Diagram:
        return kDiagramSizeLimit;
    case OpenKind::Picture:
        break;
    }
    return kPictureSizeLimit;
}

// Written here because the core links no formatting library; GLib's
// g_format_size gives the same figures with a decimal always shown.
std::string formatFileSize(std::uint64_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // 999,950 bytes would show as "1000.0 kB": it is "1 MB".
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    return oneDecimal(value, kUnits[unit]);
}

std::string formatSizeLimit(std::uint64_t bytes)
{
    static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    return oneDecimal(value, kUnits[unit]);
}

std::optional<std::string> refusalReason(const platform::FileRead& read, OpenKind kind)
{
    using Outcome = platform::FileRead::Outcome;
    switch (read.outcome) {
    case Outcome::Folder:
        return std::string("it is a folder, not a file");
    case Outcome::NotRegularFile:
        return std::string("it is a device, a pipe or a socket, not a file");
    case Outcome::TooLarge: {
        const std::string limit = formatSizeLimit(sizeLimit(kind)) + " " + kindName(kind) + " may be";
        if (read.size == 0)
            return "it grew larger than the " + limit + " while it was read";
        return formatFileSize(read.size) + " is larger than the " + limit;
    }
    case Outcome::Read:
    case Outcome::Failed:
        break;
    }
    return std::nullopt;
}

void openForPage(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page,
                 const std::filesystem::path& path, OpenKind kind, std::shared_ptr<DocumentFiles> documents,
                 std::function<void()> done)
{
    const std::string mediaType = kind == OpenKind::Picture ? imageMimeType(path) : std::string();
    if (kind == OpenKind::Picture && convertedToPng(mediaType) && !services.files.decodesPicture(mediaType)) {
        const std::string reason = "no decoder for " + mediaType + " pictures is installed";
        services.log.line("❌ Cannot open " + path.filename().string() + ": " + reason);
        tellPage(services, page, path, reason);
        if (done)
            done();
        return;
    }
    const platform::ReadAs as = kind != OpenKind::Picture ? platform::ReadAs::Utf8Text
        : convertedToPng(mediaType)                        ? platform::ReadAs::PictureAsPng
                                                           : platform::ReadAs::Bytes;
    services.files.readFile(path, sizeLimit(kind), as,
                            [&services, page = std::move(page), path, kind, documents = std::move(documents),
                             done = std::move(done)](platform::FileRead read) {
                                deliver(services, page, path, kind, documents.get(), std::move(read));
                                if (done)
                                    done();
                            });
}

void openPictureForPage(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page,
                        const std::filesystem::path& path, PictureDocumentOpen how, std::function<void()> done)
{
    // The bytes are the user's file and trusted in nothing: the document is
    // looked for (and inflated, within the project's limit) off the main loop,
    // and the page reads its text as it reads any project file. Only the
    // completion reads what examine found, once the read is over.
    auto found = std::make_shared<PictureDocument>();
    services.files.readFileAndExamine(
        path, kPictureSizeLimit, platform::ReadAs::Bytes,
        [found](const std::string& contents) { *found = findPictureDocument(contents, kProjectSizeLimit); },
        [&services, page = std::move(page), path, how, done = std::move(done), found](platform::FileRead read) {
            deliverPicture(services, page, path, how, std::move(read), std::move(*found));
            if (done)
                done();
        });
}

} // namespace files
