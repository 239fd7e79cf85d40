// Native file dialogs: save one file, open a file, choose a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A file type a panel accepts: its MIME type and its file-name patterns.
struct FileType {
    std::string mimeType;
    std::vector<std::string> patterns;
};

struct SavePanelOptions {
    std::string suggestedName;
    bool canCreateDirectories = true;
    // Empty: the panel accepts any name.
    std::vector<FileType> allowedTypes;
};

enum class OpenPanelSelects { Files, Folders };

struct OpenPanelOptions {
    OpenPanelSelects selects = OpenPanelSelects::Files;
    bool canCreateDirectories = false;
    // Empty: any file.
    std::vector<FileType> allowedTypes;
    std::string message;
    // The accept button's label; empty keeps the platform's own.
    std::string prompt;
};

enum class PanelResponse { OK, Cancel };

// Runs once on the main loop when the panel ends; the path is the chosen file
// or folder, when there is one.
using PanelCompletion = std::function<void(PanelResponse, std::optional<std::filesystem::path>)>;

class Panels {
public:
    virtual ~Panels() = default;
    // Each call shows a new free-standing panel and returns at once.
    virtual void beginSavePanel(SavePanelOptions options, PanelCompletion completion) = 0;
    virtual void beginOpenPanel(OpenPanelOptions options, PanelCompletion completion) = 0;
};

} // namespace platform
