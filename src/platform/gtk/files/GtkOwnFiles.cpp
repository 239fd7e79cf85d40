// Small files of the application's own, and the first bytes of a file, read
// without stalling the window.
#include "platform/gtk/files/GtkOwnFiles.h"

#include "platform/gtk/files/GtkFileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

// Reads on the calling thread in two ways. readFileHead checks and reads a descriptor itself and
// accepts a file longer than the limit, while readOwnFile leaves the work to readOwnFileNow and
// turns every outcome but Read into nothing.
std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t limit)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer {fd};
    struct stat status {};
    // Asked of the descriptor, not the path, so the file checked is the file read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    std::string text(std::min(size, limit), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // The file shrank after fstat: with 100 bytes expected and 60 found, the text is cut to
        // 60.
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return text;
}

std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t limit)
{
    FileRead read = readOwnFileNow(path, limit);
    if (read.outcome != FileRead::Outcome::Read)
        return std::nullopt;
    return std::move(read.contents);
}

} // namespace platform::gtk
