// The single-instance lock: an exclusive advisory lock on a per-user file.
#pragma once

#include <filesystem>
#include <optional>

namespace app {

class InstanceLock {
public:
    // "Tarnwick.lock" in the per-user runtime folder ($XDG_RUNTIME_DIR), else in a
    // 0700 folder of this user's under the temporary directory; nothing if
    // neither is safe to use.
    static std::optional<std::filesystem::path> defaultPath();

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
