// The desktop's list of recently used files: projects join it when they are
// opened or saved, and the page's Open Recent list is read from it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct RecentFile {
    std::filesystem::path path;
    // The file's base name as a person reads it.
    std::string name;
    bool exists = false;
    // The file's first bytes (as many as were asked for), read when it is a
    // regular file; empty otherwise.
    std::string head;
};

class RecentFiles {
public:
    virtual ~RecentFiles() = default;
    // Adds the project to the desktop's recent files, with the project's type
    // and Tarnwick as the application that used it.
    virtual void addProject(const std::filesystem::path& path) = 0;
    // Tarnwick's most recent projects, newest first, at most count of them,
    // each with its first headLimit bytes. Read off the main loop; the
    // completion runs on it later.
    virtual void recentProjects(std::size_t count, std::size_t headLimit,
                                std::function<void(std::vector<RecentFile>)> completion) = 0;
    // Takes the file off the desktop's recent files.
    virtual void removeProject(const std::filesystem::path& path) = 0;
};

} // namespace platform
