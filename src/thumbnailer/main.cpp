// tarnwick-thumbnailer: the file manager's thumbnail of a project, made from
// the preview the project carries, without a display or a web view.
//
//   tarnwick-thumbnailer [-s SIZE] INPUT OUTPUT
//
// Exit status 0 with a PNG at OUTPUT, or 1 with one line on standard error
// (a project without a preview, a file that is not a project, a broken one),
// 2 on a wrong command line.
#include "platform/Thumbnails.h"
#include "files/ProjectPreview.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDefaultSize = 256;
constexpr int kMaxSize = 1024;
// The whole run is bounded: a file on a stalled network mount must not keep
// the file manager's thumbnail queue waiting.
constexpr unsigned kTimeLimitSeconds = 20;

int fail(const std::string& input, const std::string& why)
{
    std::fprintf(stderr, "tarnwick-thumbnailer: %s: %s\n", input.c_str(), why.c_str());
    return 1;
}

// The first bytes of a regular file. Opened non-blocking, so that a FIFO or
// a device named as the input is refused at once instead of waiting.
bool readHead(const std::string& path, std::string& head, std::string& why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer {fd};
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        return false;
    }
    head.resize(files::kHeadLimit);
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t got = read(fd, head.data() + filled, head.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    head.resize(filled);
    return true;
}

int usage()
{
    std::fputs("Usage: tarnwick-thumbnailer [-s SIZE] INPUT OUTPUT\n"
               "Writes the thumbnail of a Tarnwick project (INPUT) as a PNG (OUTPUT),\n"
               "at most SIZE pixels (1 to 1024, default 256) on its longer side.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    alarm(kTimeLimitSeconds);
    int size = kDefaultSize;
    int next = 1;
    if (next < argc && std::string_view(argv[next]) == "-s") {
        if (next + 1 >= argc)
            return usage();
        const std::string_view text(argv[next + 1]);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (error != std::errc() || end != text.data() + text.size() || size < 1 || size > kMaxSize)
            return usage();
        next += 2;
    }
    if (argc - next != 2)
        return usage();
    const std::string input = argv[next];
    const std::string output = argv[next + 1];

    std::string head;
    std::string why;
    if (!readHead(input, head, why))
        return fail(input, why);
    const files::Preview preview = files::findPreview(head);
    if (preview.outcome != files::Preview::Outcome::Found)
        return fail(input, preview.why);
    if (const std::string error = platform::writeThumbnailPng(preview.png, size, output); !error.empty())
        return fail(input, error);
    return 0;
}
