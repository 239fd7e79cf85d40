// Kept files: a temporary file beside the kept one, written on the worker
// thread, flushed to disk and renamed over it, so that a kept file is always
// one whole version, whatever ends the app.
#include "platform/gtk/files/GtkKeptFiles.h"

#include "platform/gtk/GtkGuard.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

namespace {


// Opens a kept file for reading, without blocking on anything but a regular
// file (a FIFO or a device put there is refused) and without following a
// symlink: the descriptor, or -1 when there is no such file or it is refused
// (why, in refusal, unless it is simply absent). size is its length.
int openKeptFile(const std::filesystem::path& path, std::uint64_t limit, std::uint64_t& size, std::string& refusal)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            refusal = g_strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refusal = "it is not a regular file";
        close(fd);
        return -1;
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        refusal = "it is larger than a document may be";
        close(fd);
        return -1;
    }
    // Reads of a regular file do not wait on O_NONBLOCK; cleared all the same.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

// Temporary files start with a dot, kept files never do.
constexpr const char* kTemporaryPrefix = ".";

struct WriteState {
    int fd = -1;
    std::string temporary;
    std::string target;
    std::optional<Error> error;
    ~WriteState()
    {
        if (fd >= 0)
            close(fd);
    }
};

struct ReadRequest {
    std::string path;
    std::uint64_t offset;
    std::size_t maxBytes;
    std::uint64_t limit;
    std::function<void(Result<std::optional<KeptPart>>)> completion;
};

struct Job {
    enum class Kind { Append, Finish, Abandon, Read };
    Kind kind;
    std::shared_ptr<WriteState> state;
    std::string bytes;
    std::function<void(std::optional<Error>)> completion;
    std::shared_ptr<ReadRequest> read = {};
};

Error systemError(const std::string& what, int code)
{
    return Error {what + ": " + g_strerror(code), g_strerror(code)};
}

void closeAndRemove(WriteState& state)
{
    if (state.fd >= 0) {
        close(state.fd);
        state.fd = -1;
    }
    g_unlink(state.temporary.c_str());
}

void appendBytes(WriteState& state, std::string_view bytes)
{
    if (state.error || state.fd < 0)
        return;
    while (!bytes.empty()) {
        const ssize_t written = write(state.fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            state.error = systemError("Could not write " + state.temporary, errno);
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<Error> finishWrite(WriteState& state)
{
    if (state.error) {
        closeAndRemove(state);
        return state.error;
    }
    // Flushed before the rename: the rename must never put in place a file
    // whose bytes are not all on disk.
    if (fsync(state.fd) != 0) {
        Error error = systemError("Could not write " + state.temporary, errno);
        closeAndRemove(state);
        return error;
    }
    const int fd = state.fd;
    state.fd = -1;
    if (close(fd) != 0) {
        Error error = systemError("Could not write " + state.temporary, errno);
        g_unlink(state.temporary.c_str());
        return error;
    }
    if (g_rename(state.temporary.c_str(), state.target.c_str()) != 0) {
        Error error = systemError("Could not replace " + state.target, errno);
        g_unlink(state.temporary.c_str());
        return error;
    }
    return std::nullopt;
}

struct Completion {
    std::function<void(std::optional<Error>)> completion;
    std::optional<Error> result;
};

// The length of text's longest prefix that ends with a whole UTF-8 character.
std::size_t wholeCharacters(std::string_view text)
{
    std::size_t end = text.size();
    // A character is at most four bytes: look back over at most three
    // continuation bytes for the lead byte of the last one.
    std::size_t lead = end;
    for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
        --lead;
        if ((static_cast<unsigned char>(text[lead]) & 0xC0) != 0x80)
            break;
    }
    if (lead == end)
        return end;
    const auto first = static_cast<unsigned char>(text[lead]);
    const std::size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : 4;
    return lead + length <= end ? end : lead;
}

Result<std::optional<KeptPart>> readPartFrom(const ReadRequest& request)
{
    std::uint64_t size = 0;
    std::string refusal;
    const int fd = openKeptFile(request.path, request.limit, size, refusal);
    if (fd < 0) {
        if (refusal.empty())
            return std::optional<KeptPart>();
        return Error {"The kept file " + request.path + " is not read: " + refusal, refusal};
    }
    KeptPart part;
    const std::uint64_t left = request.offset < size ? size - request.offset : 0;
    part.text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, request.maxBytes)));
    std::size_t got = 0;
    while (got < part.text.size()) {
        const ssize_t n = pread(fd, part.text.data() + got, part.text.size() - got,
                                static_cast<off_t>(request.offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            close(fd);
            return systemError("Could not read " + request.path, code);
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    const bool toTheEnd = request.offset + got >= size;
    if (!toTheEnd)
        part.text.resize(wholeCharacters(part.text));
    if (part.text.empty() && !toTheEnd)
        return Error {"The kept file " + request.path + " is not text", "it is not text"};
    if (!g_utf8_validate(part.text.data(), static_cast<gssize>(part.text.size()), nullptr))
        return Error {"The kept file " + request.path + " is not UTF-8 text", "it is not text"};
    part.next = request.offset + part.text.size();
    part.last = part.next >= size;
    return std::optional<KeptPart>(std::move(part));
}

// A kept file that cannot be read back is set aside under a name of its own
// rather than left to be replaced by the next keep: it may still hold work
// that a person can recover.
Result<std::optional<KeptPart>> readPartNow(const ReadRequest& request)
{
    Result<std::optional<KeptPart>> result = readPartFrom(request);
    if (Error* error = std::get_if<Error>(&result)) {
        const std::string aside = request.path + ".unreadable-" + std::to_string(g_get_real_time());
        if (g_rename(request.path.c_str(), aside.c_str()) == 0)
            error->description += "; it is kept aside as " + aside;
    }
    return result;
}

struct ReadCompletion {
    std::function<void(Result<std::optional<KeptPart>>)> completion;
    Result<std::optional<KeptPart>> result;
};

void runJob(gpointer data, gpointer)
{
    std::unique_ptr<Job> job(static_cast<Job*>(data));
    switch (job->kind) {
    case Job::Kind::Append:
        appendBytes(*job->state, job->bytes);
        break;
    case Job::Kind::Abandon:
        closeAndRemove(*job->state);
        break;
    case Job::Kind::Read: {
        auto done = std::make_unique<ReadCompletion>(ReadCompletion {std::move(job->read->completion), readPartNow(*job->read)});
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer pending) {
            std::unique_ptr<ReadCompletion> owned(static_cast<ReadCompletion*>(pending));
            guarded("a kept file's read", [&] { owned->completion(std::move(owned->result)); });
            return G_SOURCE_REMOVE;
        }, done.release(), nullptr);
        break;
    }
    case Job::Kind::Finish: {
        auto done = std::make_unique<Completion>(Completion {std::move(job->completion), finishWrite(*job->state)});
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer pending) {
            std::unique_ptr<Completion> owned(static_cast<Completion*>(pending));
            guarded("a kept file's completion", [&] { owned->completion(std::move(owned->result)); });
            return G_SOURCE_REMOVE;
        }, done.release(), nullptr);
        break;
    }
    }
}

class GtkKeptWrite final : public KeptWrite {
public:
    GtkKeptWrite(GThreadPool* writer, std::shared_ptr<WriteState> state) : writer_(writer), state_(std::move(state)) {}
    ~GtkKeptWrite() override
    {
        if (!finished_)
            push(Job {Job::Kind::Abandon, state_, {}, {}});
    }

    void append(std::string bytes) override
    {
        if (!finished_)
            push(Job {Job::Kind::Append, state_, std::move(bytes), {}});
    }

    void finish(std::function<void(std::optional<Error>)> completion) override
    {
        if (finished_)
            return;
        finished_ = true;
        push(Job {Job::Kind::Finish, state_, {}, std::move(completion)});
    }

private:
    void push(Job job) { g_thread_pool_push(writer_, std::make_unique<Job>(std::move(job)).release(), nullptr); }

    GThreadPool* writer_;
    std::shared_ptr<WriteState> state_;
    bool finished_ = false;
};

} // namespace

void GtkKeptFiles::readPart(std::string_view name, std::uint64_t offset, std::size_t maxBytes, std::uint64_t limit,
                            std::function<void(Result<std::optional<KeptPart>>)> completion)
{
    auto request = std::make_shared<ReadRequest>(
        ReadRequest {(folder_ / std::string(name)).string(), offset, maxBytes, limit, std::move(completion)});
    g_thread_pool_push(writer_, std::make_unique<Job>(Job {Job::Kind::Read, nullptr, {}, {}, std::move(request)}).release(),
                       nullptr);
}

std::filesystem::path GtkKeptFiles::defaultFolder()
{
    return std::filesystem::path(g_get_user_data_dir()) / "tarnwick" / "kept";
}

GtkKeptFiles::GtkKeptFiles(std::filesystem::path folder)
    : folder_(std::move(folder))
    , writer_(g_thread_pool_new(runJob, nullptr, 1, FALSE, nullptr))
{
}

GtkKeptFiles::~GtkKeptFiles() { g_thread_pool_free(writer_, FALSE, TRUE); }

std::optional<std::filesystem::path> GtkKeptFiles::folder()
{
    const std::filesystem::path& folder = folder_;
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return std::nullopt;
    // A write cut short (the app killed meanwhile) leaves its temporary file;
    // the first use of the folder in a run removes those.
    if (!swept_) {
        swept_ = true;
        if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(dir)) {
                if (g_str_has_prefix(name, kTemporaryPrefix))
                    g_unlink((folder / name).c_str());
            }
            g_dir_close(dir);
        }
    }
    return folder;
}

Result<std::unique_ptr<KeptWrite>> GtkKeptFiles::beginWrite(std::string_view name)
{
    std::optional<std::filesystem::path> where = folder();
    if (!where)
        return Error {"Could not make the folder " + folder_.string(), "the folder for kept documents cannot be made"};
    auto state = std::make_shared<WriteState>();
    state->target = (*where / std::string(name)).string();
    std::string pattern = (*where / (kTemporaryPrefix + std::string(name) + "-XXXXXX")).string();
    state->fd = g_mkstemp_full(pattern.data(), O_RDWR | O_CLOEXEC, 0600);
    if (state->fd < 0)
        return systemError("Could not create a file in " + where->string(), errno);
    state->temporary = pattern;
    return std::unique_ptr<KeptWrite>(std::make_unique<GtkKeptWrite>(writer_, std::move(state)));
}

} // namespace platform::gtk
