// Writing a file manager's thumbnail from a picture.
#pragma once

#include "platform/Files.h"

#include <filesystem>
#include <string>

namespace platform {

// Decodes the PNG bytes, scales the picture so that its longer side is at most
// size pixels (never up) and writes it as a PNG file at outputPath. Returns
// nothing on success, otherwise what went wrong, as one line.
std::string writeThumbnailPng(const Bytes& png, int size, const std::filesystem::path& outputPath);

} // namespace platform
