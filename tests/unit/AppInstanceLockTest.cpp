// The single-instance lock against other processes and planted files.
#include "TempFolder.h"
#include "app/InstanceLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Holds the lock in a child process until told to stop, like another instance.
class OtherProcessHolding {
public:
    // Forks a child that takes the lock, and returns only once the child has reported success. One
    // pipe carries the child's answer; the other stays open as long as the child should keep the
    // lock.
    explicit OtherProcessHolding(const std::filesystem::path& path)
    {
        int ready[2];
        int stop[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(stop), 0);
        child_ = fork();
        if (child_ == 0) {
            // The child must drop its own copy of this write end, or its read below would never
            // see the end of the pipe and the child would never exit.
            close(stop[1]);
            close(ready[0]);
            int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
            // LOCK_NB makes a lock that is already taken come back as 'n' instead of blocking the
            // test.
            bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            char answer = locked ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            char ignored;
            (void)!read(stop[0], &ignored, 1);
            // _exit skips the exit handlers and buffered output that the child copied from the
            // test process.
            _exit(0);
        }
        char answer = 0;
        // Blocks until the child has answered, so the lock is held before any test code goes on.
        EXPECT_EQ(read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        stop_ = stop[1];
        close(ready[0]);
        close(ready[1]);
        close(stop[0]);
    }
    // Closing the pipe ends the child's read, and its exit frees the lock. Waiting for it means
    // the lock is free once this returns, and leaves no zombie.
    ~OtherProcessHolding()
    {
        close(stop_);
        waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
    int stop_ = -1;
};

TEST(InstanceLock, IsRefusedWhileAnotherProcessHoldsIt)
{
    TempFolder folder;
    const auto path = folder.path() / "Tarnwick.lock";
    {
        OtherProcessHolding other(path);
        EXPECT_FALSE(app::InstanceLock::acquire(path));
    }
    // The holder was destroyed with the scope above, so the same path can be locked now.
    auto lock = app::InstanceLock::acquire(path);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->isHeld());
}

TEST(InstanceLock, ReusesAFileLeftBehindAndLeavesItOnRelease)
{
    TempFolder folder;
    const auto path = folder.path() / "Tarnwick.lock";
    // Leaves an empty file that nobody has locked, as an earlier run would.
    close(open(path.c_str(), O_WRONLY | O_CREAT, 0600));
    auto lock = app::InstanceLock::acquire(path);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(app::InstanceLock::acquire(path)) << "a second lock in the same process is refused too";
    lock->release();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // The released lock object still exists here, so it is release and not destruction that frees
    // the lock.
    EXPECT_TRUE(app::InstanceLock::acquire(path));
}

TEST(InstanceLock, RefusesASymlinkOrAFolderInItsPlace)
{
    TempFolder folder;
    const auto target = folder.path() / "elsewhere";
    const auto path = folder.path() / "Tarnwick.lock";
    // The link's target does not exist, so an open that followed the link would create it.
    std::filesystem::create_symlink(target, path);
    EXPECT_FALSE(app::InstanceLock::acquire(path));
    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing is created through the link";

    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(app::InstanceLock::acquire(path));
}

TEST(InstanceLockPath, UsesAPrivateRuntimeFolderOrAPrivateTemporaryOne)
{
    TempFolder runtime;
    chmod(runtime.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(app::InstanceLock::defaultPath(), runtime.path() / "Tarnwick.lock");

    // A runtime folder others can write to is not trusted.
    chmod(runtime.path().c_str(), 0777);
    TempFolder tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const auto fallback = app::InstanceLock::defaultPath();
    ASSERT_TRUE(fallback);
    // The path is the temporary folder, then a folder of the application's own, then the lock
    // file, hence two parents up.
    EXPECT_EQ(fallback->parent_path().parent_path(), tmp.path());
    // lstat looks at the folder entry itself and would not follow a symlink.
    struct stat info {};
    ASSERT_EQ(lstat(fallback->parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A fallback folder planted as a symlink is refused.
    unsetenv("XDG_RUNTIME_DIR");
    // remove deletes only an empty folder, so this also relies on defaultPath not creating the
    // lock file.
    std::filesystem::remove(fallback->parent_path());
    std::filesystem::create_symlink(runtime.path(), fallback->parent_path());
    EXPECT_FALSE(app::InstanceLock::defaultPath());
    unsetenv("TMPDIR");
}

// A fallback folder under the temporary directory that is not this user's
// alone is refused, with why, and the lock goes to the private alternative.
TEST(InstanceLockPath, RefusesAFallbackFolderNotPrivateToThisUser)
{
    unsetenv("XDG_RUNTIME_DIR");
    TempFolder tmp;
    TempFolder alternative;
    chmod(alternative.path().c_str(), 0700);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const auto folder = tmp.path() / ("tarnwick-" + std::to_string(geteuid()));
    // Each case plants a different unsuitable folder at the same path and gives the exact reason
    // expected for it.
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string refusal;
    } cases[] = {
        {"open to others", [&] { mkdir(folder.c_str(), 0700); chmod(folder.c_str(), 0755); },
         "other users may use it (mode 0755, not 0700)"},
        {"another user's", [&] { mkdir(folder.c_str(), 0700); (void)!chown(folder.c_str(), 4321, 4321); },
         "it belongs to user 4321, not to this user (" + std::to_string(geteuid()) + ")"},
        {"a symlink", [&] { std::filesystem::create_symlink(alternative.path(), folder); },
         "it is a symlink, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before planted; for a symlink this removes the link and not the
        // alternative folder.
        std::filesystem::remove(folder);
        c.plant();
        // Giving a folder to another user needs root, so without it this case is skipped.
        if (c.refusal.starts_with("it belongs") && geteuid() != 0) {
            std::filesystem::remove(folder);
            continue;
        }
        app::InstanceLock::Place place = app::InstanceLock::choosePlace([&] { return alternative.path(); });
        EXPECT_EQ(place.refusal, c.refusal);
        EXPECT_EQ(place.refusedFolder, folder);
        EXPECT_EQ(place.path, alternative.path() / "Tarnwick.lock");
        // An empty function stands for having no alternative to offer.
        EXPECT_EQ(app::InstanceLock::choosePlace({}).path, std::nullopt) << "no alternative, no place";
        // An alternative that is no more private is no place either.
        chmod(alternative.path().c_str(), 0770);
        EXPECT_EQ(app::InstanceLock::choosePlace([&] { return alternative.path(); }).path, std::nullopt);
        // Restored, because the next case needs the alternative to be private again.
        chmod(alternative.path().c_str(), 0700);
    }
    std::filesystem::remove(folder);
    // With nothing planted, the usual folder is chosen and the alternative is not used, though it
    // is offered.
    app::InstanceLock::Place usual = app::InstanceLock::choosePlace([&] { return alternative.path(); });
    EXPECT_EQ(usual.path, folder / "Tarnwick.lock");
    EXPECT_EQ(usual.refusal, "");
    unsetenv("TMPDIR");
}

} // namespace
