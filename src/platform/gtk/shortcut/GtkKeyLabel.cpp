// A shortcut as GTK names keys on screen.
#include "platform/gtk/shortcut/GtkKeyLabel.h"

#include <gtk/gtk.h>

namespace platform::gtk {

// Translates the key name to a GDK keyval and the modifier bits to GDK's masks, then has GTK
// compose the label. A key without a US-layout name, or with one GDK does not know, yields
// shortcut.keyName alone, without its modifiers.
std::string acceleratorLabel(const Shortcut& shortcut)
{
    const std::string key(usLayoutKey(shortcut.keyName));
    const guint keyval = key.empty() ? GDK_KEY_VoidSymbol : gdk_keyval_from_name(key.c_str());
    if (keyval == GDK_KEY_VoidSymbol)
        return shortcut.keyName;
    unsigned modifiers = 0;
    if (shortcut.modifiers & modifier::shift)
        modifiers |= GDK_SHIFT_MASK;
    if (shortcut.modifiers & modifier::control)
        modifiers |= GDK_CONTROL_MASK;
    if (shortcut.modifiers & modifier::alt)
        modifiers |= GDK_ALT_MASK;
    if (shortcut.modifiers & modifier::super)
        modifiers |= GDK_SUPER_MASK;
    // GTK returns a newly allocated string, copied into the result before it is freed.
    g_autofree char* label = gtk_accelerator_get_label(keyval, static_cast<GdkModifierType>(modifiers));
    return label;
}

} // namespace platform::gtk
