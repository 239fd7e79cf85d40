// The kept files in the user's data folder, written by one worker thread of
// their own in the order they were asked.
#pragma once

#include "platform/KeptFiles.h"

#include <glib.h>

#include <cstdint>

namespace platform::gtk {

class GtkKeptFiles final : public KeptFiles {
public:
    GtkKeptFiles();
    // Waits for the writes already asked, so that none is cut off at exit.
    ~GtkKeptFiles() override;
    GtkKeptFiles(const GtkKeptFiles&) = delete;
    GtkKeptFiles& operator=(const GtkKeptFiles&) = delete;

    std::optional<std::filesystem::path> folder() override;
    Result<std::unique_ptr<KeptWrite>> beginWrite(std::string_view name) override;

private:
    GThreadPool* writer_;
    bool swept_ = false;
};

// The kept folder, $XDG_DATA_HOME/tarnwick/kept, whether or not it exists.
std::filesystem::path keptFolderPath();

// Opens a kept file for reading, without blocking on anything but a regular
// file (a FIFO or a device put there is refused) and without following a
// symlink: the descriptor, or -1 when there is no such file or it is refused
// (why, in refusal, unless it is simply absent). size is its length.
int openKeptFile(const std::filesystem::path& path, std::uint64_t limit, std::uint64_t& size, std::string& refusal);

} // namespace platform::gtk
