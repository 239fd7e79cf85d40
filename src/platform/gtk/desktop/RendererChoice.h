// Which of GTK's renderers draws the windows, and whether WebKit composites
// on the GPU, chosen once at start.
#pragma once

#include <string_view>

namespace platform::gtk {

// Whether an OpenGL renderer string names a rasterizer that runs on the CPU
// (Mesa's llvmpipe, softpipe and swrast, and the like) rather than a GPU.
bool isSoftwareGLRenderer(std::string_view renderer);

// Whether a name in /dev/dri (or /dev) is a device through which GL can reach
// a GPU: a DRM render or card node, or NVIDIA's control device.
bool isGPUDeviceName(std::string_view name);

// Whether the only OpenGL here is a software rasterizer. Without any GPU
// device node this is known without GL; otherwise a GL context on the default
// display is asked once (which costs GDK's GL start-up). Remembered.
bool onlySoftwareGL();

// Before gtk_init: where there is no GPU device at all, has GDK start without
// GL (its GL start-up on a software rasterizer is most of gtk_init) and GTK
// draw with cairo. With a GPU device, or when GSK_RENDERER is set, nothing is
// changed here.
void prepareRenderer();

// After the display is open and before the first window is shown: where
// prepareRenderer left the choice open, asks GL, and has GTK draw with cairo
// if the only GL is a software one. A GPU, or GSK_RENDERER set, keeps GTK's
// own choice.
void chooseRenderer();

} // namespace platform::gtk
