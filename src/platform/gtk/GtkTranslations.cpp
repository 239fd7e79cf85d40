// The app's message catalogues: the user's locale, and where the catalogues are.
#include "platform/gtk/GtkTranslations.h"

#include "platform/Translate.h"

#include <glib.h>

#include <clocale>
#include <filesystem>

namespace platform::gtk {

void bindTranslations()
{
    std::setlocale(LC_ALL, "");
    g_autofree char* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (executable) {
        const std::filesystem::path locale
            = std::filesystem::path(executable).parent_path().parent_path() / "share" / "locale";
        bindtextdomain(kTextDomain, locale.c_str());
    }
    // The texts go to GTK and to the terminal as UTF-8, whatever the locale's
    // own character set.
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

} // namespace platform::gtk
