// Bounded whole-file reads in a worker thread.
#include "platform/gtk/files/GtkFileRead.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkGuard.h"
#include "platform/gtk/GtkUtf8.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

struct ReadJob {
    std::filesystem::path path;
    std::uint64_t limit = 0;
    ReadAs as = ReadAs::Bytes;
    std::function<void(FileRead)> completion;
    std::function<void(const std::string&)> examine;
    FileRead result;
};

FileRead failure(const std::filesystem::path& path, const char* what, int code)
{
    g_autofree char* name = g_filename_display_name(path.c_str());
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, g_io_error_from_errno(code), "Error %s file “%s”: %s", what,
                                          name, g_strerror(code));
    return {.outcome = FileRead::Outcome::Failed, .error = {describeError(error), g_strerror(code)}};
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// How many times a file that changes while it is read is read again before
// the read fails: another program's write in progress is over by then, while
// one that keeps writing is reported rather than waited on.
constexpr int kReadAttempts = 3;

FileRead readBounded(const std::filesystem::path& path, std::uint64_t limit, ReadAs as, bool followSymlink);

} // namespace

FileStamp stampOf(const struct stat& status)
{
    return {
        .device = static_cast<std::uint64_t>(status.st_dev),
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .size = static_cast<std::uint64_t>(status.st_size),
        .modified = std::int64_t {status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec,
        .changed = std::int64_t {status.st_ctim.tv_sec} * 1'000'000'000 + status.st_ctim.tv_nsec,
    };
}

FileRead readOwnFileNow(const std::filesystem::path& path, std::uint64_t limit)
{
    return readBounded(path, limit, ReadAs::Bytes, false);
}

namespace {

// Written with open(2) and read(2) rather than GIO's file streams: GIO opens
// without O_NONBLOCK, so a FIFO named as a file would block the open forever,
// in whichever thread it ran. Opened non-blocking, a FIFO or a device opens at
// once and is then refused by what the open descriptor is, so no file swapped
// in between a look and the open can slip through either. The stamp comes
// from the same descriptor before and after the bytes are read: when the two
// differ, another program wrote meanwhile and the bytes may be half of each
// version, so the file is read again.
FileRead readBounded(const std::filesystem::path& path, std::uint64_t limit, ReadAs as, bool followSymlink)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followSymlink ? 0 : O_NOFOLLOW);
    Descriptor fd(open(path.c_str(), flags));
    if (fd.get() < 0)
        return failure(path, "opening", errno);
    FileRead result {.outcome = FileRead::Outcome::Read};
    std::string& contents = result.contents;
    for (int attempt = 0;; ++attempt) {
        struct stat status {};
        if (fstat(fd.get(), &status) != 0)
            return failure(path, "reading", errno);
        if (S_ISDIR(status.st_mode))
            return {.outcome = FileRead::Outcome::Folder};
        if (!S_ISREG(status.st_mode))
            return {.outcome = FileRead::Outcome::NotRegularFile};
        const auto reported = static_cast<std::uint64_t>(status.st_size);
        if (reported > limit)
            return {.outcome = FileRead::Outcome::TooLarge, .size = reported};
        if (attempt == kReadAttempts) {
            g_autofree char* name = g_filename_display_basename(path.c_str());
            g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_BUSY,
                                                  "“%s” kept changing while it was read (%d times)", name,
                                                  kReadAttempts);
            return {.outcome = FileRead::Outcome::Failed,
                    .error = {describeError(error), "it kept changing while it was read"}};
        }
        if (lseek(fd.get(), 0, SEEK_SET) != 0)
            return failure(path, "reading", errno);

        // Sized once from the reported size, one byte more to see the end at
        // once; grown only if the file grows while it is read, and never past
        // the limit.
        contents.resize(static_cast<std::size_t>(reported) + 1);
        std::size_t filled = 0;
        for (;;) {
            const ssize_t got = read(fd.get(), contents.data() + filled, contents.size() - filled);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return failure(path, "reading", errno);
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
            if (filled > limit)
                return {.outcome = FileRead::Outcome::TooLarge, .size = 0};
            if (filled == contents.size())
                contents.resize(static_cast<std::size_t>(std::min<std::uint64_t>(contents.size() * 2, limit + 1)));
        }
        contents.resize(filled);
        struct stat after {};
        if (fstat(fd.get(), &after) != 0)
            return failure(path, "reading", errno);
        result.stamp = stampOf(after);
        if (result.stamp == stampOf(status))
            break;
    }
    if (as == ReadAs::PictureAsPng) {
        // Decoded here, in the worker: a large picture takes a while.
        g_autoptr(GBytes) bytes = g_bytes_new(contents.data(), contents.size());
        g_autoptr(GError) error = nullptr;
        g_autoptr(GdkTexture) texture = gdk_texture_new_from_bytes(bytes, &error);
        if (!texture) {
            g_autofree char* name = g_filename_display_basename(path.c_str());
            return {.outcome = FileRead::Outcome::Failed,
                    .error = {std::string("“") + name + "” is not a picture that can be read: " + describeError(error),
                              "it is not a picture that can be read"}};
        }
        g_autoptr(GBytes) png = gdk_texture_save_to_png_bytes(texture);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(png, &size));
        contents.assign(data ? data : "", size);
        return result;
    }
    if (as == ReadAs::Utf8Text) {
        if (const char* bad = firstInvalidUtf8(contents)) {
            g_autofree char* name = g_filename_display_basename(path.c_str());
            g_autoptr(GError) error = g_error_new(G_CONVERT_ERROR, G_CONVERT_ERROR_ILLEGAL_SEQUENCE,
                                                  "“%s” is not valid UTF-8 text (byte %zu)", name,
                                                  static_cast<std::size_t>(bad - contents.data()));
            return {.outcome = FileRead::Outcome::Failed, .error = {describeError(error), "it is not UTF-8 text"}};
        }
    }
    return result;
}

void runJob(GTask* task, gpointer, gpointer data, GCancellable*)
{
    auto* job = static_cast<ReadJob*>(data);
    try {
        job->result = readBounded(job->path, job->limit, job->as, true);
        if (job->examine && job->result.outcome == FileRead::Outcome::Read)
            job->examine(job->result.contents);
    } catch (const std::bad_alloc&) {
        job->result = {.outcome = FileRead::Outcome::Failed,
                       .error = {"Not enough memory to read “" + job->path.filename().string() + "”",
                                 "there is not enough memory"}};
    }
    g_task_return_boolean(task, TRUE);
}

void onJobDone(GObject*, GAsyncResult* result, gpointer)
{
    auto* job = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
    std::function<void(FileRead)> completion = std::move(job->completion);
    FileRead read = std::move(job->result);
    guarded("a file read", [&] { completion(std::move(read)); });
}

} // namespace

void readFileInWorker(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                      std::function<void(FileRead)> completion, std::function<void(const std::string&)> examine)
{
    auto job = std::make_unique<ReadJob>();
    job->examine = std::move(examine);
    job->path = path;
    job->limit = limit;
    job->as = as;
    job->completion = std::move(completion);
    GObjectPtr<GTask> task = adopt(g_task_new(nullptr, nullptr, onJobDone, nullptr));
    g_task_set_task_data(task.get(), job.release(), [](gpointer data) { std::unique_ptr<ReadJob> owned(static_cast<ReadJob*>(data)); });
    g_task_run_in_thread(task.get(), runJob);
}

} // namespace platform::gtk
