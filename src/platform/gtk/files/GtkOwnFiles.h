// Small files of the application's own (settings it keeps), read so that
// nothing put at their paths can stall the window.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::gtk {

// The whole file, read as Files::readOwnFile reads (a regular file of at most
// limit bytes, never through a symlink, never blocking); nothing otherwise.
std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t limit);

} // namespace platform::gtk

namespace platform::gtk {

// The first limit bytes of a regular file (all of it when it is shorter),
// opened non-blocking so that a FIFO or a device is refused at once;
// nothing when it is not a regular file or cannot be read.
std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t limit);

} // namespace platform::gtk
