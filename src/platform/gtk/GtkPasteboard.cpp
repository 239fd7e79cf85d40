// The display's clipboard.
#include "platform/gtk/GtkPasteboard.h"

namespace platform::gtk {

// Not built yet: writes are dropped and reads find nothing.
void GtkPasteboard::writeText(std::string, std::vector<std::string>) {}
void GtkPasteboard::readText(std::string, std::function<void(std::optional<std::string>)> completion) { completion(std::nullopt); }
void GtkPasteboard::readImageAsPng(std::function<void(std::optional<Bytes>)> completion) { completion(std::nullopt); }

} // namespace platform::gtk
