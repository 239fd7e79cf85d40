// The display's clipboard.
#include "platform/gtk/clipboard/GtkPasteboard.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkGuard.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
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

bool offersAnImage(GdkClipboard* clipboard)
{
    gsize count = 0;
    const char* const* types = gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
    for (gsize i = 0; i < count; ++i) {
        if (g_str_has_prefix(types[i], "image/"))
            return true;
    }
    return false;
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

void encodePng(GTask* task, gpointer, gpointer texture, GCancellable*)
{
    g_task_return_pointer(task, gdk_texture_save_to_png_bytes(GDK_TEXTURE(texture)),
                          reinterpret_cast<GDestroyNotify>(g_bytes_unref));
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

void onTexture(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ImageReadState> state(static_cast<ImageReadState*>(data));
    g_autoptr(GError) error = nullptr;
    // Decoded by GDK from whatever image format the other application offered;
    // an offer that cannot be decoded ends here.
    GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, &error);
    if (!texture) {
        ImageRead read;
        if (offersAnImage(GDK_CLIPBOARD(source)))
            read.undecodable = Error {describeError(error)};
        guarded("a clipboard read", [&] { state->completion(std::move(read)); });
        return;
    }
    // Textures are immutable and safe to read from another thread; encoding a
    // large image takes long enough to stall the main loop.
    GObjectPtr<GTask> task = adopt(g_task_new(nullptr, nullptr, onPngEncoded, state.release()));
    g_task_set_task_data(task.get(), texture, g_object_unref);
    g_task_run_in_thread(task.get(), encodePng);
}

// A PNG the owner offers is decoded in a worker only to see that it is one:
// the bytes that pass go on as they are.
void checkPng(GTask* task, gpointer, gpointer data, GCancellable*)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GdkTexture) texture = gdk_texture_new_from_bytes(static_cast<GBytes*>(data), &error);
    if (!texture) {
        g_task_return_error(task, g_steal_pointer(&error));
        return;
    }
    g_task_return_pointer(task, g_bytes_ref(static_cast<GBytes*>(data)), reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

void checkPngAsync(GBytes* bytes, std::function<void(ImageRead)> completion)
{
    auto state = std::make_unique<ImageReadState>();
    state->completion = std::move(completion);
    GObjectPtr<GTask> task = adopt(g_task_new(nullptr, nullptr, onPngEncoded, state.release()));
    g_task_set_task_data(task.get(), g_bytes_ref(bytes), reinterpret_cast<GDestroyNotify>(g_bytes_unref));
    g_task_run_in_thread(task.get(), checkPng);
}

void readTextureAsPng(std::function<void(ImageRead)> completion)
{
    auto state = std::make_unique<ImageReadState>();
    state->completion = std::move(completion);
    gdk_clipboard_read_texture_async(displayClipboard(), nullptr, onTexture, state.release());
}

} // namespace

bool GtkPasteboard::writeText(std::string text, const std::vector<std::string>& mimeTypes)
{
    g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
    std::vector<GdkContentProvider*> providers;
    for (const std::string& type : mimeTypes)
        providers.push_back(gdk_content_provider_new_for_bytes(type.c_str(), bytes));
    // The union takes over the providers' references.
    GObjectPtr<GdkContentProvider> content = adopt(gdk_content_provider_new_union(providers.data(), providers.size()));
    return gdk_clipboard_set_content(displayClipboard(), content.get());
}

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

} // namespace

PictureCopy GtkPasteboard::writeTextAndPng(std::string text, const std::vector<std::string>& mimeTypes, Bytes png)
{
    PictureCopy result;
    // The picture comes from the page: it is offered only once GDK has decoded
    // it, so another application never gets junk under image/png.
    g_autoptr(GBytes) picture = g_bytes_new(png.data(), png.size());
    g_autoptr(GError) error = nullptr;
    GObjectPtr<GdkTexture> texture = adopt(gdk_texture_new_from_bytes(picture, &error));
    if (!texture) {
        result.picture = PictureCopy::Picture::Undecodable;
        result.error = Error {describeError(error)};
        result.claimed = writeText(std::move(text), mimeTypes);
        return result;
    }
    if (onX11(gdk_display_get_default()) && png.size() > kX11TransferLimit) {
        result.fromWidth = result.toWidth = gdk_texture_get_width(texture.get());
        result.fromHeight = result.toHeight = gdk_texture_get_height(texture.get());
        result.fromBytes = png.size();
        GBytes* smaller = scaleToFit(picture, kX11TransferLimit, result.toWidth, result.toHeight);
        if (!smaller) {
            result.picture = PictureCopy::Picture::Undecodable;
            result.error = Error {"it could not be made small enough for X11 applications"};
            result.claimed = writeText(std::move(text), mimeTypes);
            return result;
        }
        g_bytes_unref(picture);
        picture = smaller;
        result.toBytes = g_bytes_get_size(picture);
        result.picture = PictureCopy::Picture::Scaled;
        result.why = "X11 applications take at most 16 MB";
    }
    g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
    std::vector<GdkContentProvider*> providers;
    for (const std::string& type : mimeTypes)
        providers.push_back(gdk_content_provider_new_for_bytes(type.c_str(), bytes));
    providers.push_back(gdk_content_provider_new_for_bytes("image/png", picture));
    GObjectPtr<GdkContentProvider> content = adopt(gdk_content_provider_new_union(providers.data(), providers.size()));
    result.claimed = gdk_clipboard_set_content(displayClipboard(), content.get());
    return result;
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

// A PNG the owner offers is passed on as it is once it decodes: encoding the
// decoded pixels again would give the same picture at several times the cost.
// Anything that does not start as a PNG goes through GDK's decoders instead,
// like every other image format.
void GtkPasteboard::readImageAsPng(std::function<void(ImageRead)> completion)
{
    static const std::vector<std::string> kPng = {"image/png"};
    readOffered(kPng, [completion = std::move(completion)](GBytes* bytes, const char*) mutable {
        gsize size = 0;
        const void* data = bytes ? g_bytes_get_data(bytes, &size) : nullptr;
        if (data && size > sizeof kPngSignature && memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
            checkPngAsync(bytes, std::move(completion));
            return;
        }
        readTextureAsPng(std::move(completion));
    });
}

} // namespace platform::gtk
