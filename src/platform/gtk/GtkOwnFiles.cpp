// Small files of the application's own, read without stalling the window.
#include "platform/gtk/GtkOwnFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

// Reads a regular file whole, or returns nothing if it cannot be opened, exceeds the limit or
// fails to read.
std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t limit)
{
    // O_NONBLOCK keeps open from waiting on a FIFO without a writer; O_NOFOLLOW refuses a path
    // whose last part is a symbolic link.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer {fd};
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > limit)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // If the file shrank after fstat, this drops the unfilled zero bytes.
    text.resize(filled);
    return text;
}

} // namespace platform::gtk
