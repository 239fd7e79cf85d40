// Thumbnails decoded, scaled and written by gdk-pixbuf, without a display.
#include "platform/Thumbnails.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

std::string describe(const char* what, const GError* error)
{
    return std::string(what) + ": " + (error ? g_quark_to_string(error->domain) + std::string(" ") +
                                                   std::to_string(error->code) + ": " + error->message
                                             : std::string("no reason given"));
}

void scaleAtDecode(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    const int size = *static_cast<const int*>(data);
    const int longer = std::max(width, height);
    if (width <= 0 || height <= 0 || longer <= size)
        return;
    const double scale = static_cast<double>(size) / longer;
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                               std::max(1, static_cast<int>(std::lround(height * scale))));
}

} // namespace

std::string writeThumbnailPng(const Bytes& png, int size, const std::filesystem::path& outputPath)
{
    g_autoptr(GError) error = nullptr;
    // Only the PNG loader: the bytes come from a file that may be hostile, and
    // no other loader needs to see them.
    g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", &error);
    if (!loader)
        return describe("No PNG loader", error);
    g_signal_connect(loader, "size-prepared", G_CALLBACK(scaleAtDecode), &size);
    const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error);
    // Closed even after a failed write, as the loader asks.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    if (!written || !closed)
        return describe("The preview does not decode", error);
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!picture)
        return "The preview does not decode: no picture";
    if (!gdk_pixbuf_save(picture, outputPath.c_str(), "png", &error, nullptr))
        return describe("The thumbnail could not be written", error);
    return {};
}

} // namespace platform
