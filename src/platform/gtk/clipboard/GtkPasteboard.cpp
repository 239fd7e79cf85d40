// The display's clipboard.
#include "platform/gtk/clipboard/GtkPasteboard.h"

#include "platform/PictureSize.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkGuard.h"

#include <gdk/gdk.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace platform::gtk {

namespace {

GdkClipboard* displayClipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }

// A read of the first offered type among those asked for, whole; the
// completion gets nothing when no type is offered or the offer breaks off.
struct StreamReadState {
    std::function<void(GBytes*, const char* mimeType)> completion;
    const char* mimeType = nullptr;
    GObjectPtr<GOutputStream> sink;
};

struct ImageReadState {
    std::function<void(ImageRead)> completion;
};

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Under X11 another application gets a selection only in one piece as large
// as the server takes in one request: with GDK 4 (4.8, measured with xclip)
// 16,777,100 bytes of image/png arrived and 16,777,300 never did. A picture is
// kept below that with room to spare.
constexpr std::size_t kX11TransferLimit = 16'000'000;

// Told by the display's type name, so that no X11 header is needed here.
bool onX11(GdkDisplay* display) { return display && g_str_equal(G_OBJECT_TYPE_NAME(display), "GdkX11Display"); }

// SVG is markup, pasted as text; it is never drawn into a picture here.
bool isSvgType(std::string_view type) { return type.starts_with("image/svg"); }

// The image types the platform can decode: GDK's own (PNG, JPEG, TIFF) and
// those of the gdk-pixbuf loaders installed.
bool canDecode(const char* type)
{
    static const std::vector<std::string> decodable = [] {
        std::vector<std::string> types = {"image/png", "image/jpeg", "image/tiff"};
        GSList* formats = gdk_pixbuf_get_formats();
        for (GSList* at = formats; at; at = at->next) {
            auto* format = static_cast<GdkPixbufFormat*>(at->data);
            // The SVG loader draws markup; some of its types do not say svg first.
            g_autofree gchar* name = gdk_pixbuf_format_get_name(format);
            if (gdk_pixbuf_format_is_disabled(format) || g_str_equal(name, "svg"))
                continue;
            gchar** mimeTypes = gdk_pixbuf_format_get_mime_types(format);
            for (gchar** type = mimeTypes; type && *type; ++type) {
                if (!isSvgType(*type))
                    types.emplace_back(*type);
            }
            g_strfreev(mimeTypes);
        }
        g_slist_free(formats);
        return types;
    }();
    return std::find(decodable.begin(), decodable.end(), type) != decodable.end();
}

// The image types the owner lists, PNG first (it is passed on as it is), then
// the others that can be decoded in the owner's order; and the first image
// type it lists at all, to name when none of them can be decoded.
std::vector<std::string> offeredImageTypes(GdkClipboard* clipboard, std::string& firstImage)
{
    gsize count = 0;
    const char* const* types = gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
    std::vector<std::string> usable;
    for (gsize i = 0; i < count; ++i) {
        if (!g_str_has_prefix(types[i], "image/") || isSvgType(types[i]))
            continue;
        if (firstImage.empty())
            firstImage = types[i];
        if (canDecode(types[i]))
            usable.insert(g_str_equal(types[i], "image/png") ? usable.begin() : usable.end(), types[i]);
    }
    return usable;
}

// The bytes come from whichever application owns the clipboard: they are
// taken as text only if they are UTF-8 throughout. NUL is a character like
// any other here, so each stretch between NULs is checked on its own.
TextRead decodeText(const char* data, gsize size, const char* mimeType)
{
    const char* end = data + size;
    for (const char* at = data; at < end;) {
        const char* stop = static_cast<const char*>(memchr(at, '\0', static_cast<size_t>(end - at)));
        if (!stop)
            stop = end;
        const char* invalid = nullptr;
        if (!g_utf8_validate(at, stop - at, &invalid)) {
            return {std::nullopt, Error {"invalid UTF-8 at byte " + std::to_string(invalid - data) + " of "
                                         + std::to_string(size) + " under " + mimeType}};
        }
        at = stop + 1;
    }
    return {std::string(data, size), std::nullopt};
}

void onStreamSpliced(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<StreamReadState> state(static_cast<StreamReadState*>(data));
    g_autoptr(GError) error = nullptr;
    // An offer that breaks off on the way counts as no offer.
    if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) < 0) {
        guarded("a clipboard read", [&] { state->completion(nullptr, state->mimeType); });
        return;
    }
    g_autoptr(GBytes) bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(source));
    guarded("a clipboard read", [&] { state->completion(bytes, state->mimeType); });
}

void onStream(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<StreamReadState> state(static_cast<StreamReadState*>(data));
    g_autoptr(GError) error = nullptr;
    GObjectPtr<GInputStream> stream =
        adopt(gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, &state->mimeType, &error));
    if (!stream) {
        guarded("a clipboard read", [&] { state->completion(nullptr, state->mimeType); });
        return;
    }
    // Spliced asynchronously: when we own the clipboard ourselves, our own
    // provider writes into this stream from this same main loop.
    state->sink = adopt(g_memory_output_stream_new_resizable());
    GOutputStream* sink = state->sink.get();
    g_output_stream_splice_async(
        sink, stream.get(),
        static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr, onStreamSpliced, state.release());
}

void readOffered(const std::vector<std::string>& mimeTypes, std::function<void(GBytes*, const char*)> completion)
{
    // Only the types the owner lists are asked for: GDK would otherwise request
    // any of them, and some owners (xclip among them) answer every request
    // with their data, whatever type it was asked under.
    GdkClipboard* clipboard = displayClipboard();
    GdkContentFormats* offered = gdk_clipboard_get_formats(clipboard);
    std::vector<const char*> types;
    for (const std::string& type : mimeTypes) {
        if (gdk_content_formats_contain_mime_type(offered, type.c_str()))
            types.push_back(type.c_str());
    }
    types.push_back(nullptr);
    auto state = std::make_unique<StreamReadState>();
    state->completion = std::move(completion);
    if (!types.front()) {
        g_idle_add_once([](gpointer data) {
            std::unique_ptr<StreamReadState> state(static_cast<StreamReadState*>(data));
            guarded("a clipboard read", [&] { state->completion(nullptr, nullptr); });
        }, state.release());
        return;
    }
    gdk_clipboard_read_async(clipboard, types.data(), G_PRIORITY_DEFAULT, nullptr, onStream, state.release());
}

Bytes copyBytes(GBytes* bytes)
{
    gsize size = 0;
    auto* begin = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    return begin ? Bytes(begin, begin + size) : Bytes();
}

void onPngEncoded(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ImageReadState> state(static_cast<ImageReadState*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) png = static_cast<GBytes*>(g_task_propagate_pointer(G_TASK(result), &error));
    if (!png) {
        guarded("a clipboard read", [&] { state->completion({std::nullopt, Error {describeError(error)}}); });
        return;
    }
    guarded("a clipboard read", [&] { state->completion({copyBytes(png), std::nullopt}); });
}

// The PNG decoder below reads from memory; libpng reports errors by a jump
// back into the function that started the read, with the message kept here.
struct PngSource {
    const png_byte* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    char error[256] = "";
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "the picture ends early");
    memcpy(out, source->data + source->at, length);
    source->at += length;
}

void onPngError(png_structp png, png_const_charp message)
{
    g_strlcpy(static_cast<PngSource*>(png_get_error_ptr(png))->error, message, sizeof PngSource::error);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// A PNG read a row at a time, each row averaged into blocks of divisor ×
// divisor pixels, so that a picture of any pixel size is scaled down within
// the memory of its smaller self. Colours are weighted by their opacity, so
// that transparent pixels lend the edges no colour of their own. Without
// pixels, the rows are only decoded, to see that the whole picture does.
struct PngShrink {
    png_uint_32 width = 0, height = 0;
    int interlace = PNG_INTERLACE_NONE;
    std::uint64_t divisor = 1;
    std::uint64_t outWidth = 0, outHeight = 0;
    std::vector<png_byte> row;
    std::vector<std::uint64_t> sums;
    std::vector<png_byte> pixels;

    void addRow(png_uint_32 y)
    {
        const png_byte* from = row.data();
        for (png_uint_32 x = 0; x < width; ++x, from += 4) {
            std::uint64_t* sum = &sums[(x / divisor) * 4];
            const std::uint64_t alpha = from[3];
            sum[0] += from[0] * alpha;
            sum[1] += from[1] * alpha;
            sum[2] += from[2] * alpha;
            sum[3] += alpha;
        }
        if ((y + 1) % divisor != 0 && y + 1 != height)
            return;
        const std::uint64_t outY = y / divisor;
        const std::uint64_t rows = y + 1 - outY * divisor;
        png_byte* to = &pixels[outY * outWidth * 4];
        for (std::uint64_t x = 0; x < outWidth; ++x, to += 4) {
            std::uint64_t* sum = &sums[x * 4];
            const std::uint64_t count = std::min<std::uint64_t>(divisor, width - x * divisor) * rows;
            const std::uint64_t alpha = sum[3];
            for (int c = 0; c < 3; ++c)
                to[c] = static_cast<png_byte>(alpha ? (sum[c] + alpha / 2) / alpha : 0);
            to[3] = static_cast<png_byte>((alpha + count / 2) / count);
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
    }
};

// Only trivially destructible locals below: libpng's error jump skips over
// these frames.
bool readPngHeader(PngSource& source, PngShrink& shrink)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        g_strlcpy(source.error, "out of memory", sizeof source.error);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    shrink.width = png_get_image_width(png, info);
    shrink.height = png_get_image_height(png, info);
    shrink.interlace = png_get_interlace_type(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool readPngRows(PngSource& source, PngShrink& shrink)
{
    source.at = 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        g_strlcpy(source.error, "out of memory", sizeof source.error);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    // Every kind of PNG as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_image_width(png, info) != shrink.width || png_get_rowbytes(png, info) != shrink.row.size())
        png_error(png, "unexpected row layout");
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < shrink.height; ++y) {
            png_read_row(png, shrink.row.data(), nullptr);
            if (!shrink.pixels.empty())
                shrink.addRow(y);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The whole PNG decoded a row at a time and nothing kept: whether it
// decodes, at the memory of one row whatever its pixel size.
bool pngDecodes(GBytes* bytes, std::string& error)
{
    PngSource source;
    gsize size = 0;
    source.data = static_cast<const png_byte*>(g_bytes_get_data(bytes, &size));
    source.size = size;
    PngShrink shrink;
    if (!readPngHeader(source, shrink)) {
        error = source.error;
        return false;
    }
    try {
        shrink.row.resize(std::size_t {shrink.width} * 4);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    if (!readPngRows(source, shrink)) {
        error = source.error;
        return false;
    }
    return true;
}

// An offered image, whole, and the type it was offered under.
struct OfferedImage {
    OfferedImage(GBytes* bytes, std::string mimeType)
        : bytes(bytes)
        , mimeType(std::move(mimeType))
    {
    }
    ~OfferedImage() { g_bytes_unref(bytes); }
    OfferedImage(const OfferedImage&) = delete;
    OfferedImage& operator=(const OfferedImage&) = delete;
    GBytes* bytes;
    std::string mimeType;
};

bool startsWith(GBytes* bytes, std::string_view prefix)
{
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    return data && size >= prefix.size() && memcmp(data, prefix.data(), prefix.size()) == 0;
}

// In a worker: the image decoded as the type it was offered under, and
// encoded as PNG. A PNG that decodes goes on as it is: encoding the decoded
// pixels again would give the same picture at several times the cost. Bytes
// are never sniffed into another format: markup offered under an image type
// is not drawn.
void decodeImage(GTask* task, gpointer, gpointer data, GCancellable*)
{
    const auto& image = *static_cast<OfferedImage*>(data);
    g_autoptr(GError) error = nullptr;
    const std::string& type = image.mimeType;
    if (type == "image/png") {
        std::string why;
        if (!startsWith(image.bytes, {reinterpret_cast<const char*>(kPngSignature), sizeof kPngSignature})) {
            g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "the data under image/png is not a PNG");
        } else if (!pngDecodes(image.bytes, why)) {
            g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%s", why.c_str());
        } else {
            g_task_return_pointer(task, g_bytes_ref(image.bytes), reinterpret_cast<GDestroyNotify>(g_bytes_unref));
        }
        return;
    }
    if (type == "image/jpeg" || type == "image/tiff") {
        const bool ofThatType = type == "image/jpeg"
            ? startsWith(image.bytes, "\xFF\xD8\xFF")
            : startsWith(image.bytes, {"II*\0", 4}) || startsWith(image.bytes, {"MM\0*", 4});
        if (!ofThatType) {
            g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "the data under %s is not of that type",
                                    type.c_str());
            return;
        }
        g_autoptr(GdkTexture) texture = gdk_texture_new_from_bytes(image.bytes, &error);
        if (!texture) {
            g_task_return_error(task, g_steal_pointer(&error));
            return;
        }
        g_task_return_pointer(task, gdk_texture_save_to_png_bytes(texture), reinterpret_cast<GDestroyNotify>(g_bytes_unref));
        return;
    }
    GObjectPtr<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new_with_mime_type(type.c_str(), &error));
    gsize size = 0;
    const auto* bytes = static_cast<const guchar*>(g_bytes_get_data(image.bytes, &size));
    bool decoded = false;
    if (loader) {
        // A loader is closed once, whether the write went well or not.
        const bool written = gdk_pixbuf_loader_write(loader.get(), bytes, size, &error);
        decoded = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr) && written;
    }
    if (!decoded) {
        if (!error)
            g_set_error(&error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "the data under %s did not decode", type.c_str());
        g_task_return_error(task, g_steal_pointer(&error));
        return;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    gchar* buffer = nullptr;
    gsize length = 0;
    if (!pixbuf || !gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &length, "png", nullptr, nullptr, &error)) {
        if (!error)
            g_set_error(&error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "the data under %s did not decode", type.c_str());
        g_task_return_error(task, g_steal_pointer(&error));
        return;
    }
    g_task_return_pointer(task, g_bytes_new_take(buffer, length), reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

void decodeImageAsync(GBytes* bytes, std::string mimeType, std::function<void(ImageRead)> completion)
{
    auto state = std::make_unique<ImageReadState>();
    state->completion = std::move(completion);
    GObjectPtr<GTask> task = adopt(g_task_new(nullptr, nullptr, onPngEncoded, state.release()));
    auto image = std::make_unique<OfferedImage>(g_bytes_ref(bytes), std::move(mimeType));
    g_task_set_task_data(task.get(), image.release(),
                         [](gpointer data) { std::unique_ptr<OfferedImage>(static_cast<OfferedImage*>(data)); });
    g_task_run_in_thread(task.get(), decodeImage);
}

} // namespace

namespace {

// The picture scaled down until its PNG takes at most limit bytes, or nothing
// when it cannot be. GDK 4.8 has no scaling of textures; gdk-pixbuf has.
GBytes* scaleToFit(GBytes* png, std::size_t limit, int& width, int& height)
{
    GObjectPtr<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    gsize size = 0;
    const auto* data = static_cast<const guchar*>(g_bytes_get_data(png, &size));
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), data, size, nullptr)
        || !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return nullptr;
    GdkPixbuf* original = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!original)
        return nullptr;
    double bytes = static_cast<double>(size);
    for (int attempt = 0; attempt < 6; ++attempt) {
        // The PNG's size goes with the pixel count: aim a little below the limit.
        const double factor = std::sqrt(static_cast<double>(limit) / bytes) * 0.95;
        width = std::max(1, static_cast<int>(width * factor));
        height = std::max(1, static_cast<int>(height * factor));
        GObjectPtr<GdkPixbuf> scaled = adopt(gdk_pixbuf_scale_simple(original, width, height, GDK_INTERP_BILINEAR));
        gchar* buffer = nullptr;
        gsize length = 0;
        if (!scaled || !gdk_pixbuf_save_to_bufferv(scaled.get(), &buffer, &length, "png", nullptr, nullptr, nullptr))
            return nullptr;
        if (length <= limit)
            return g_bytes_new_take(buffer, length);
        g_free(buffer);
        bytes = static_cast<double>(length);
    }
    return nullptr;
}

std::string withSeparators(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// A copy's picture on its way to the clipboard: the page's PNG, and what
// becomes of it in the worker.
struct CopyPicture {
    explicit CopyPicture(GBytes* png)
        : png(png)
    {
    }
    ~CopyPicture()
    {
        g_bytes_unref(png);
        if (offered)
            g_bytes_unref(offered);
    }
    CopyPicture(const CopyPicture&) = delete;
    CopyPicture& operator=(const CopyPicture&) = delete;
    GBytes* png;
    bool x11 = false;
    GBytes* offered = nullptr;
    PictureCopy result;
};

void refuse(CopyPicture& job, std::string why)
{
    job.result.picture = PictureCopy::Picture::Undecodable;
    job.result.error = Error {std::move(why)};
}

// In a worker: the picture decoded (the whole of it, so that junk never goes
// out under image/png), scaled down when it has more pixels than other
// applications can take and, under X11, more bytes than they can receive.
// Its pixel size is read from its header before anything is decoded.
void prepareCopyPicture(CopyPicture& job)
{
    PngSource source;
    gsize size = 0;
    source.data = static_cast<const png_byte*>(g_bytes_get_data(job.png, &size));
    source.size = size;
    PngShrink shrink;
    if (!readPngHeader(source, shrink)) {
        refuse(job, source.error);
        return;
    }
    PictureCopy& result = job.result;
    result.fromWidth = result.toWidth = static_cast<int>(shrink.width);
    result.fromHeight = result.toHeight = static_cast<int>(shrink.height);
    result.fromBytes = result.toBytes = size;
    shrink.divisor = pictureDivisor(shrink.width, shrink.height);
    if (shrink.divisor > 1 && shrink.interlace != PNG_INTERLACE_NONE) {
        refuse(job, "an interlaced picture of " + std::to_string(shrink.width) + "×" + std::to_string(shrink.height)
                        + " pixels cannot be scaled");
        return;
    }
    shrink.outWidth = dividedSide(shrink.width, shrink.divisor);
    shrink.outHeight = dividedSide(shrink.height, shrink.divisor);
    try {
        shrink.row.resize(std::size_t {shrink.width} * 4);
        if (shrink.divisor > 1) {
            shrink.sums.resize(shrink.outWidth * 4);
            shrink.pixels.resize(shrink.outWidth * shrink.outHeight * 4);
        }
    } catch (const std::bad_alloc&) {
        refuse(job, "out of memory");
        return;
    }
    if (!readPngRows(source, shrink)) {
        refuse(job, source.error);
        return;
    }
    if (shrink.divisor == 1) {
        job.offered = g_bytes_ref(job.png);
    } else {
        GObjectPtr<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_data(
            shrink.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(shrink.outWidth),
            static_cast<int>(shrink.outHeight), static_cast<int>(shrink.outWidth * 4), nullptr, nullptr));
        gchar* buffer = nullptr;
        gsize length = 0;
        g_autoptr(GError) error = nullptr;
        if (!pixbuf || !gdk_pixbuf_save_to_bufferv(pixbuf.get(), &buffer, &length, "png", nullptr, nullptr, &error)) {
            refuse(job, describeError(error));
            return;
        }
        job.offered = g_bytes_new_take(buffer, length);
        result.picture = PictureCopy::Picture::Scaled;
        result.toWidth = static_cast<int>(shrink.outWidth);
        result.toHeight = static_cast<int>(shrink.outHeight);
        result.toBytes = length;
        result.why = "other applications take at most " + withSeparators(kMaxOfferedPixels) + " pixels";
    }
    if (job.x11 && g_bytes_get_size(job.offered) > kX11TransferLimit) {
        GBytes* smaller = scaleToFit(job.offered, kX11TransferLimit, result.toWidth, result.toHeight);
        if (!smaller) {
            refuse(job, "it could not be made small enough for X11 applications");
            return;
        }
        g_bytes_unref(job.offered);
        job.offered = smaller;
        result.toBytes = g_bytes_get_size(smaller);
        result.why = result.picture == PictureCopy::Picture::Scaled ? result.why + "; X11 applications take at most 16 MB"
                                                                    : "X11 applications take at most 16 MB";
        result.picture = PictureCopy::Picture::Scaled;
    }
}

// The text's content, offered under each type; the union takes over the
// providers' references.
GdkContentProvider* textContent(GBytes* text, const std::vector<std::string>& mimeTypes, GBytes* png = nullptr)
{
    std::vector<GdkContentProvider*> providers;
    for (const std::string& type : mimeTypes)
        providers.push_back(gdk_content_provider_new_for_bytes(type.c_str(), text));
    if (png)
        providers.push_back(gdk_content_provider_new_for_bytes("image/png", png));
    return gdk_content_provider_new_union(providers.data(), providers.size());
}

// What the main loop needs once the picture is ready: the content it put on
// the clipboard with the text alone, to see that nobody replaced it since.
struct CopyState {
    std::function<void(PictureCopy)> completion;
    GObjectPtr<GdkContentProvider> claimed;
    GBytes* text = nullptr;
    std::vector<std::string> mimeTypes;
    ~CopyState()
    {
        if (text)
            g_bytes_unref(text);
    }
};

void onCopyPictureReady(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CopyState> state(static_cast<CopyState*>(data));
    auto& job = *static_cast<CopyPicture*>(g_task_get_task_data(G_TASK(result)));
    PictureCopy copy = job.result;
    copy.claimed = true;
    GdkClipboard* clipboard = displayClipboard();
    if (gdk_clipboard_get_content(clipboard) != state->claimed.get()) {
        copy.picture = PictureCopy::Picture::Superseded;
    } else if (job.offered) {
        GObjectPtr<GdkContentProvider> content = adopt(textContent(state->text, state->mimeTypes, job.offered));
        gdk_clipboard_set_content(clipboard, content.get());
    }
    guarded("a copy", [&] { state->completion(std::move(copy)); });
}

} // namespace

bool GtkPasteboard::writeText(std::string text, const std::vector<std::string>& mimeTypes)
{
    g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
    GObjectPtr<GdkContentProvider> content = adopt(textContent(bytes, mimeTypes));
    return gdk_clipboard_set_content(displayClipboard(), content.get());
}

// The text is on the clipboard at once; the picture is decoded in a worker
// (a page's small PNG can hold hundreds of millions of pixels) and joins the
// text when it is ready, unless another copy came first.
void GtkPasteboard::writeTextAndPng(std::string text, const std::vector<std::string>& mimeTypes, Bytes png,
                                    std::function<void(PictureCopy)> completion)
{
    auto state = std::make_unique<CopyState>();
    state->completion = std::move(completion);
    state->text = g_bytes_new(text.data(), text.size());
    state->mimeTypes = mimeTypes;
    state->claimed = adopt(textContent(state->text, mimeTypes));
    if (!gdk_clipboard_set_content(displayClipboard(), state->claimed.get())) {
        g_idle_add_once([](gpointer data) {
            std::unique_ptr<CopyState> state(static_cast<CopyState*>(data));
            guarded("a copy", [&] { state->completion({}); });
        }, state.release());
        return;
    }
    auto job = std::make_unique<CopyPicture>(g_bytes_new(png.data(), png.size()));
    job->x11 = onX11(gdk_display_get_default());
    GObjectPtr<GTask> task = adopt(g_task_new(nullptr, nullptr, onCopyPictureReady, state.release()));
    g_task_set_task_data(task.get(), job.release(),
                         [](gpointer data) { std::unique_ptr<CopyPicture>(static_cast<CopyPicture*>(data)); });
    g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
        guarded("a copy picture", [&] { prepareCopyPicture(*static_cast<CopyPicture*>(data)); });
        g_task_return_boolean(task, TRUE);
    });
}

void GtkPasteboard::readText(const std::vector<std::string>& mimeTypes, std::function<void(TextRead)> completion)
{
    readOffered(mimeTypes, [completion = std::move(completion)](GBytes* bytes, const char* mimeType) {
        if (!bytes) {
            completion({});
            return;
        }
        gsize size = 0;
        const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        completion(decodeText(text ? text : "", size, mimeType));
    });
}

// Only the image types the owner lists are asked for, one at a time, and the
// bytes are decoded in a worker: GDK's own texture read would ask for every
// type its loaders know, and an owner that answers any request with its text
// (xclip among them) would have that text drawn as a picture.
void GtkPasteboard::readImageAsPng(std::function<void(ImageRead)> completion)
{
    std::string firstImage;
    const std::vector<std::string> types = offeredImageTypes(displayClipboard(), firstImage);
    if (types.empty()) {
        // Told on the main loop like every read, never inside the call.
        struct Told {
            std::function<void(ImageRead)> completion;
            ImageRead read;
        };
        auto told = std::make_unique<Told>(Told {std::move(completion), {}});
        if (!firstImage.empty())
            told->read.undecodable = Error {"no decoder for " + firstImage};
        g_idle_add_once([](gpointer data) {
            std::unique_ptr<Told> told(static_cast<Told*>(data));
            guarded("a clipboard read", [&] { told->completion(std::move(told->read)); });
        }, told.release());
        return;
    }
    const std::vector<std::string> first = {types.front()};
    readOffered(first, [completion = std::move(completion), type = types.front()](GBytes* bytes, const char*) mutable {
        if (!bytes) {
            completion({std::nullopt, Error {"nothing arrived under " + type}});
            return;
        }
        decodeImageAsync(bytes, type, std::move(completion));
    });
}

} // namespace platform::gtk
