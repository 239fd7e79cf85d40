// The project a PNG or SVG export carries, found in the picture's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace files {

// PNG: an iTXt chunk of this keyword holds the project text, zlib-compressed.
inline constexpr std::string_view kPngDocumentKeyword = "tarnwick-project";
// SVG: an element <project> of this namespace, inside <metadata>, holds the
// project text zlib-compressed, as base64.
inline constexpr std::string_view kSvgDocumentNamespace = "https://tarnwick.com/ns/project";

struct PictureDocument {
    enum class Status {
        // The bytes are no PNG or SVG, or one that carries no document.
        None,
        Found,
        // It carries one that cannot be used: damaged, not UTF-8, or larger
        // than the limit once decompressed.
        Refused,
    };
    Status status = Status::None;
    // Found: the project text, valid UTF-8 (not yet read as a project).
    std::string text = {};
    // Refused: why, in words fit for the user, without a path.
    std::string reason = {};
};

// Looks for the document in a picture's bytes: a PNG by its signature, an
// SVG by its text. The bytes come from a file on disk and are trusted in
// nothing: every length is checked against what is there, and the document
// is decompressed only as far as limit bytes (counted before anything is
// kept, so that a small chunk that inflates without end takes no memory).
PictureDocument findPictureDocument(std::string_view bytes, std::uint64_t limit);

// Whether the text is well-formed UTF-8 (U+0000 included; no surrogates, no
// overlong forms, nothing past U+10FFFF).
bool isUtf8(std::string_view text);

} // namespace files
