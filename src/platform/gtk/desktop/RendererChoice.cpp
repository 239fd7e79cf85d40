// GTK's GL renderer on a software rasterizer keeps its glyph and texture
// caches in ordinary memory and rasterizes every frame on the CPU through
// Mesa: about 100 MB more than the cairo renderer for the editor's window,
// and no faster (the figures are in docs/benchmarks.md). GDK's own GL
// start-up there is most of gtk_init. On a GPU the GL renderer is the better
// one and is left alone.
#include "platform/gtk/desktop/RendererChoice.h"

#include "platform/gtk/GObjectPtr.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace platform::gtk {

namespace {

// Set once the answer is known: by the device nodes before GTK starts, or by
// asking a GL context after.
std::optional<bool>& softwareOnly()
{
    static std::optional<bool> known;
    return known;
}

bool anyGPUDevice()
{
    if (g_file_test("/dev/nvidiactl", G_FILE_TEST_EXISTS))
        return true;
    g_autoptr(GDir) dri = g_dir_open("/dev/dri", 0, nullptr);
    if (!dri)
        return false;
    while (const char* name = g_dir_read_name(dri)) {
        if (isGPUDeviceName(name))
            return true;
    }
    return false;
}

// The renderer string of a GL context GDK would draw with. No context (no GL
// at all) leaves GTK and WebKit to fall back by themselves.
bool askGL()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    g_autoptr(GError) error = nullptr;
    GObjectPtr<GdkGLContext> context = adopt(gdk_display_create_gl_context(display, &error));
    if (!context || !gdk_gl_context_realize(context.get(), &error))
        return false;
    gdk_gl_context_make_current(context.get());
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool result = renderer && isSoftwareGLRenderer(renderer);
    gdk_gl_context_clear_current();
    return result;
}

// Adds a flag to a list variable of GDK's, keeping what the user put there.
void addFlag(const char* variable, const char* flag)
{
    const char* set = g_getenv(variable);
    if (!set || !*set) {
        g_setenv(variable, flag, TRUE);
        return;
    }
    g_autofree char* joined = g_strconcat(set, ",", flag, nullptr);
    g_setenv(variable, joined, TRUE);
}

} // namespace

bool isSoftwareGLRenderer(std::string_view renderer)
{
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::string_view, 5> kSoftware = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"};
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

bool isGPUDeviceName(std::string_view name)
{
    auto numbered = [&](std::string_view prefix) {
        return name.size() > prefix.size() && name.starts_with(prefix)
            && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                           [](unsigned char c) { return std::isdigit(c); });
    };
    return numbered("renderD") || numbered("card") || name == "nvidiactl";
}

bool onlySoftwareGL()
{
    std::optional<bool>& known = softwareOnly();
    if (!known)
        known = anyGPUDevice() ? askGL() : true;
    return *known;
}

void prepareRenderer()
{
    // An explicit choice (a user's, a test's) is never overridden.
    if (g_getenv("GSK_RENDERER") || anyGPUDevice())
        return;
    // No device through which GL could reach a GPU: whatever GL there is runs
    // on the CPU, and GDK need not start it. GTK 4.16 moved the switch from
    // GDK_DEBUG to GDK_DISABLE, and Vulkan (lavapipe, also on the CPU) with it.
    softwareOnly() = true;
    if (gtk_get_minor_version() >= 16)
        addFlag("GDK_DISABLE", "gl,vulkan");
    else
        addFlag("GDK_DEBUG", "gl-disable");
    g_setenv("GSK_RENDERER", "cairo", FALSE);
}

void chooseRenderer()
{
    if (g_getenv("GSK_RENDERER"))
        return;
    // GTK reads the variable when it creates the first window's renderer,
    // which has not happened yet.
    if (onlySoftwareGL())
        g_setenv("GSK_RENDERER", "cairo", FALSE);
}

} // namespace platform::gtk
