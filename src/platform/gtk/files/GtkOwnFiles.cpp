// Small files of the application's own, read without stalling the window.
#include "platform/gtk/files/GtkOwnFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

enum class Whole { Required, FirstBytes };

std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t limit, int flags, Whole whole)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer {fd};
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    if (whole == Whole::Required && size > limit)
        return std::nullopt;
    std::string text(std::min(size, limit), '\0');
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
    text.resize(filled);
    return text;
}

} // namespace

std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t limit)
{
    return readRegular(path, limit, O_NOFOLLOW, Whole::Required);
}

std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t limit)
{
    return readRegular(path, limit, 0, Whole::FirstBytes);
}

} // namespace platform::gtk
