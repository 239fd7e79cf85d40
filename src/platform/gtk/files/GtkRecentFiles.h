// The desktop's recent files through GTK's recent manager.
#pragma once

#include "platform/RecentFiles.h"

namespace platform::gtk {

class GtkRecentFiles final : public RecentFiles {
public:
    void addProject(const std::filesystem::path& path) override;
    void recentProjects(std::size_t count, std::size_t headLimit,
                        std::function<void(std::vector<RecentFile>)> completion) override;
    void removeProject(const std::filesystem::path& path) override;
};

} // namespace platform::gtk
