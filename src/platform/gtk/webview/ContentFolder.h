// Confinement of the page's requests to its content folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::gtk {

// The file a request path names inside the folder, or nothing when the path
// leaves it: a ".." segment, an escaped "/" or NUL, or a symlink that resolves
// outside. The request path comes from the page and is untrusted; it is
// percent-encoded as it stands in the URL.
std::optional<std::filesystem::path> resolveInContentFolder(const std::filesystem::path& folder,
                                                            std::string_view encodedRequestPath);

// The MIME type served for a file name, by its extension.
std::string_view contentTypeForName(std::string_view fileName);

} // namespace platform::gtk
