// Taking and releasing the single-instance lock with flock.
#include "app/InstanceLock.h"

#include <cstdio>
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

// Why the folder is not a private folder of this user's, in words; empty when
// it is one.
std::string whyNotPrivate(const std::filesystem::path& folder)
{
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        return "it cannot be made";
    if (S_ISLNK(info.st_mode))
        return "it is a symlink, not a folder";
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != geteuid())
        return "it belongs to user " + std::to_string(info.st_uid) + ", not to this user ("
            + std::to_string(geteuid()) + ")";
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("other users may use it (mode ") + mode + ", not 0700)";
    }
    return {};
}

bool isPrivateFolderOfMine(const std::filesystem::path& folder) { return whyNotPrivate(folder).empty(); }

} // namespace

std::optional<std::filesystem::path> InstanceLock::defaultPath() { return choosePlace({}).path; }

InstanceLock::Place InstanceLock::choosePlace(const std::function<std::optional<std::filesystem::path>()>& alternative)
{
    // The runtime folder is the user's own (0700, set up by the login session);
    // a shared temporary folder is not, so there we use a private folder. One
    // that someone else made first, or left open, is not ours to trust.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::filesystem::path folder(runtime);
        if (isPrivateFolderOfMine(folder))
            return {.path = folder / kLockFileName};
    }
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    std::filesystem::path folder = base / ("tarnwick-" + std::to_string(geteuid()));
    mkdir(folder.c_str(), 0700);
    std::string refusal = whyNotPrivate(folder);
    if (refusal.empty())
        return {.path = folder / kLockFileName};
    Place place {.path = std::nullopt, .refusedFolder = folder, .refusal = std::move(refusal)};
    if (std::optional<std::filesystem::path> other = alternative ? alternative() : std::nullopt;
        other && isPrivateFolderOfMine(*other))
        place.path = *other / kLockFileName;
    return place;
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
