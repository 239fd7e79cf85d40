// The app's message catalogues: the user's locale, and where the catalogues are.
#include "platform/gtk/GtkTranslations.h"

#include "platform/Translate.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstring>
#include <filesystem>

namespace platform::gtk {

void bindTranslations()
{
    std::setlocale(LC_ALL, "");
    // The C library reads LANGUAGE only when the messages' locale is not
    // "C": a user who names a language (LANGUAGE=de, with no LANG, as in a
    // bare session) gets it here as on the page, whose languages GLib reads
    // from LANGUAGE first. The C locale with UTF-8 keeps everything else.
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    const char* language = g_getenv("LANGUAGE");
    if (language && *language && messages && (std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0))
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    // GTK would set the locale from the environment again when it starts.
    gtk_disable_setlocale();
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
