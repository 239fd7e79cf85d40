// The preview picture a project carries near its start, found without reading
// the whole project, for the file manager's thumbnails.
#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

// How much of a project is read: the preview comes before the pages, so a
// project of any size is judged by its first bytes.
constexpr std::size_t kHeadLimit = 2 * 1024 * 1024;
// Largest preview picture decoded, on either side.
constexpr std::uint32_t kMaxPreviewSide = 2048;

struct Preview {
    enum class Outcome {
        Found,      // png holds the picture's bytes
        None,       // a project without a preview
        NotProject, // not a project at all
        Broken,     // a preview that cannot be used; why says how
    };
    Outcome outcome = Outcome::None;
    platform::Bytes png;
    std::string why;
};

// Looks for the top-level "preview" of a project whose first bytes are head
// (the whole file, or its first kHeadLimit bytes). The preview must be a PNG
// data URL, written before "pages", of at most kMaxPreviewSide pixels a side.
Preview findPreview(std::string_view head);

// The width and height a PNG's header gives, or nothing when the bytes are not
// a PNG.
struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::optional<PngSize> pngSize(const platform::Bytes& png);

} // namespace files
