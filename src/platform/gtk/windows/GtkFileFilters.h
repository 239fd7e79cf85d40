// The one filter a file panel shows for its allowed types, and the check of a
// chosen file against it.
#pragma once

#include "platform/Panels.h"
#include "platform/gtk/GObjectPtr.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace platform::gtk {

// One filter holding every allowed type, by MIME type and by extension, so a
// portal's dialog (which may match names only) filters the same way; named
// by the extensions. None for no types.
GObjectPtr<GtkFileFilter> makeFileFilter(const std::vector<FileType>& types);

// The local path of a chosen file, when it has one and the filter (if any)
// would list it.
std::optional<std::filesystem::path> chosenPath(GFile* file, GtkFileFilter* filter);

} // namespace platform::gtk
