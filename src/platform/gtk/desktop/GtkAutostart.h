// Starting Tarnwick hidden at login through an XDG autostart entry.
#pragma once

#include "platform/Autostart.h"

#include <filesystem>
#include <string>

namespace platform::gtk {

class GtkAutostart final : public Autostart {
public:
    explicit GtkAutostart(std::string applicationId);
    bool isEnabled() override;
    std::optional<Error> setEnabled(bool enabled) override;

private:
    std::filesystem::path entryPath() const;
    std::string applicationId_;
};

} // namespace platform::gtk
