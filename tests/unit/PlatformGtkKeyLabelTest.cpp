// Shortcuts named on screen as GTK names keys, not as another platform does.
#include "platform/gtk/shortcut/GtkKeyLabel.h"

#include <gtest/gtest.h>

namespace {

namespace modifier = platform::modifier;

TEST(GtkKeyLabel, NamesTheKeysAsTheDesktopDoes)
{
    const struct {
        const char* keyName;
        platform::ModifierMask modifiers;
        const char* label;
    } cases[] = {
        {"AD03", modifier::shift | modifier::super, "Shift+Super+E"},
        {"AE01", modifier::control | modifier::alt, "Ctrl+Alt+1"},
        // A key outside the letters and digits keeps its XKB name.
        {"FK01", modifier::super, "FK01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyName);
        EXPECT_EQ(platform::gtk::acceleratorLabel({c.keyName, c.modifiers, "id", "what"}), c.label);
    }
}

} // namespace
