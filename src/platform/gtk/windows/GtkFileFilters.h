// The one filter a file panel shows for its allowed types, the check of a
// chosen file against it, and the folder a save panel starts in.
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

// The folder a save panel starts in: the one asked for, else the user's
// documents folder, else the home folder; one that is not there is passed
// over. Left to itself a desktop's dialog may start anywhere (KDE's portal
// starts in its own working folder, "/" in a plain session).
GObjectPtr<GFile> saveStartFolder(const std::optional<std::filesystem::path>& asked);

} // namespace platform::gtk
