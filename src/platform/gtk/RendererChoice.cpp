// GTK's GL renderer on a software rasterizer keeps its glyph and texture
// caches in ordinary memory and rasterizes every frame on the CPU through
// Mesa: about 100 MB more than the cairo renderer for the editor's window,
// and no faster (the figures are in the README's benchmarks). On a GPU the GL
// renderer is the better one and is left alone.
#include "platform/gtk/RendererChoice.h"

#include "platform/gtk/GObjectPtr.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace platform::gtk {

bool isSoftwareGLRenderer(std::string_view renderer)
{
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::string_view, 5> kSoftware = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"};
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

bool onlySoftwareGL()
{
    static const bool software = [] {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return false;
        // The renderer string of a GL context GDK would draw with. No context
        // (no GL at all) leaves GTK and WebKit to fall back by themselves.
        g_autoptr(GError) error = nullptr;
        GObjectPtr<GdkGLContext> context = adopt(gdk_display_create_gl_context(display, &error));
        if (!context || !gdk_gl_context_realize(context.get(), &error))
            return false;
        gdk_gl_context_make_current(context.get());
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const bool result = renderer && isSoftwareGLRenderer(renderer);
        gdk_gl_context_clear_current();
        return result;
    }();
    return software;
}

void chooseRenderer()
{
    // An explicit choice (a user's, a test's) is never overridden.
    if (g_getenv("GSK_RENDERER"))
        return;
    // GTK reads the variable when it creates the first window's renderer,
    // which has not happened yet.
    if (onlySoftwareGL())
        g_setenv("GSK_RENDERER", "cairo", FALSE);
}

} // namespace platform::gtk
