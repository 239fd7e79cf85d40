// Taking and releasing the single-instance lock with flock.
#include "app/InstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace app {

namespace {

// Picks a per-user path and holds an flock on it through one owned descriptor. A folder is used
// only once isPrivateFolderOfMine accepts it. The lock lives as long as the object that acquire
// returns: a move hands the descriptor on, and release or the destructor gives it up. Failure is
// an empty optional, which does not tell a held lock from an unusable path.
constexpr const char* kLockFileName = "Tarnwick.lock";

bool isPrivateFolderOfMine(const std::filesystem::path& folder)
{
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        return false;
    // Mode 0700 passes; 0750 fails, since 0750 & 077 leaves 050.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

std::optional<std::filesystem::path> InstanceLock::defaultPath()
{
    // The runtime folder is the user's own (0700, set up by the login session);
    // a shared temporary folder is not, so there we use a private folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::filesystem::path folder(runtime);
        if (isPrivateFolderOfMine(folder))
            return folder / kLockFileName;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    std::filesystem::path folder = base / ("tarnwick-" + std::to_string(geteuid()));
    // The result is ignored because the folder may already exist; the check that follows decides
    // either way.
    mkdir(folder.c_str(), 0700);
    if (!isPrivateFolderOfMine(folder))
        return std::nullopt;
    return folder / kLockFileName;
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO with no reader.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return std::nullopt;
    // The descriptor has an owner from here on, so the early returns below close it.
    InstanceLock lock(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
        return std::nullopt;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release()
{
    if (fd_ < 0)
        return;
    // Unlocking explicitly frees the lock even if a forked child still shares the open file; close
    // alone would not.
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

} // namespace app
