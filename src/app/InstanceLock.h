// The single-instance lock: an exclusive advisory lock on a per-user file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {

class InstanceLock {
public:
    // "Tarnwick.lock" in the per-user runtime folder ($XDG_RUNTIME_DIR), else in a
    // 0700 folder of this user's under the temporary directory; nothing if
    // neither is safe to use.
    static std::optional<std::filesystem::path> defaultPath();

    // Where the lock goes, and why the folder under the temporary directory
    // was refused when it was.
    struct Place {
        std::optional<std::filesystem::path> path;
        std::filesystem::path refusedFolder = {};
        std::string refusal = {};
    };
    // As defaultPath; when the folder under the temporary directory is not
    // this user's alone (another user made it first, or it is open to others),
    // the lock goes into the alternative folder instead, if that one is.
    static Place choosePlace(const std::function<std::optional<std::filesystem::path>()>& alternative);

    // Opens (creating it empty if need be) and locks the file, exclusive and
    // non-blocking. Nothing if another process holds the lock, or the path is
    // not a regular file of this user's (a symlink planted there included).
    static std::optional<InstanceLock> acquire(const std::filesystem::path& path);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Unlocks and closes the file, which stays on disk.
    void release();
    bool isHeld() const { return fd_ >= 0; }

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace app
