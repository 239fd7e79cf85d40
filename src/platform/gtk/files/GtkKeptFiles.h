// The kept files in the user's data folder, written and read by one worker
// thread of their own in the order they were asked.
#pragma once

#include "platform/KeptFiles.h"

#include <glib.h>

#include <filesystem>

namespace platform::gtk {

class GtkKeptFiles final : public KeptFiles {
public:
    // folder: where the kept files are, by default $XDG_DATA_HOME/tarnwick/kept.
    explicit GtkKeptFiles(std::filesystem::path folder = defaultFolder());
    static std::filesystem::path defaultFolder();
    // Waits for the writes already asked, so that none is cut off at exit.
    ~GtkKeptFiles() override;
    GtkKeptFiles(const GtkKeptFiles&) = delete;
    GtkKeptFiles& operator=(const GtkKeptFiles&) = delete;

    Result<std::unique_ptr<KeptWrite>> beginWrite(std::string_view name) override;
    void readPart(std::string_view name, std::uint64_t offset, std::size_t maxBytes, std::uint64_t limit,
                  std::function<void(Result<std::optional<KeptPart>>)> completion) override;

private:
    // The folder, made if need be; nothing if it cannot be made.
    std::optional<std::filesystem::path> folder();

    std::filesystem::path folder_;
    GThreadPool* writer_;
    bool swept_ = false;
};

} // namespace platform::gtk
