#include "platform/gtk/desktop/RendererChoice.h"

#include <gtest/gtest.h>

namespace {

using platform::gtk::isGPUDeviceName;
using platform::gtk::isSoftwareGLRenderer;

// Renderer strings as Mesa and the GPU drivers report them.
TEST(PlatformRendererChoice, SoftwareRasterizersAreToldFromGPUs)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"LLVMPIPE (LLVM 19.1.7, 256 bits)", true},
        {"AMD Radeon Graphics (radeonsi, renoir, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (AMD Radeon Graphics)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSoftwareGLRenderer(c.renderer), c.software) << c.renderer;
}

// Names found in /dev/dri (and NVIDIA's in /dev): only the device nodes count,
// not the folders of links beside them.
TEST(PlatformRendererChoice, GPUDeviceNodesAreToldFromOtherNames)
{
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"renderD128", true}, {"card0", true}, {"card12", true}, {"nvidiactl", true},
        {"by-path", false}, {"renderD", false}, {"card", false}, {"cardx", false}, {"card0-HDMI-A-1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isGPUDeviceName(c.name), c.device) << c.name;
}

} // namespace
