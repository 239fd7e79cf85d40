// Which of GTK's renderers draws the windows, chosen once at start.
#pragma once

#include <string_view>

namespace platform::gtk {

// Whether an OpenGL renderer string names a rasterizer that runs on the CPU
// (Mesa's llvmpipe, softpipe and swrast, and the like) rather than a GPU.
bool isSoftwareGLRenderer(std::string_view renderer);

// Whether the only OpenGL here is a software rasterizer: asked of a GL context
// on the default display once, then remembered. False where there is no GL.
bool onlySoftwareGL();

// Where the only OpenGL is a software one, has GTK draw with cairo instead of
// GL; with a GPU, or when GSK_RENDERER is set, GTK's own choice stands. Call
// after the display is open and before the first window is shown.
void chooseRenderer();

} // namespace platform::gtk
