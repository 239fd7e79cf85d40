// Native file dialogs: save one file, open a file, choose a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A file type a panel accepts: its MIME type and the file-name extensions
// (without the dot, matched case-insensitively) that stand for it.
struct FileType {
    std::string mimeType;
    std::vector<std::string> extensions;
    bool operator==(const FileType&) const = default;
};

struct SavePanelOptions {
    // Shown in the name field exactly as given.
    std::string suggestedName;
    bool canCreateDirectories = true;
    // Empty: the panel keeps its default and accepts any name.
    std::vector<FileType> allowedTypes;
    // The folder the panel starts in; the user's documents folder when absent.
    std::optional<std::filesystem::path> initialFolder = {};
};

enum class OpenPanelSelects { Files, Folders };

struct OpenPanelOptions {
    OpenPanelSelects selects = OpenPanelSelects::Files;
    bool canCreateDirectories = false;
    // Empty: any file. Otherwise one filter that holds all of them; a file it
    // would not list, even if typed in by path, is no choice (no path).
    std::vector<FileType> allowedTypes;
    // Shown as the panel's title.
    std::string message;
    // The accept button's label; empty keeps the platform's own.
    std::string prompt;
};

enum class PanelResponse { OK, Cancel };

// Runs once on the main loop when the panel ends; the path is the chosen local
// file or folder, when there is one.
using PanelCompletion = std::function<void(PanelResponse, std::optional<std::filesystem::path>)>;

class Panels {
public:
    virtual ~Panels() = default;
    // Each call shows a panel modal to the main window and returns at once;
    // the completion never runs inside the call. While a panel is open another
    // call opens none: it brings the open one forward, logs that, and its own
    // completion never runs.
    virtual void beginSavePanel(SavePanelOptions options, PanelCompletion completion) = 0;
    virtual void beginOpenPanel(OpenPanelOptions options, PanelCompletion completion) = 0;
};

} // namespace platform
