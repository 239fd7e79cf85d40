// The app's message catalogues: the user's locale, and where the catalogues are.
#pragma once

namespace platform::gtk {

// Takes the user's locale from the environment (before GTK starts, in its
// place) and finds the "tarnwick"
// catalogues in share/locale beside the program's share/tarnwick: in the
// install prefix, or in the build tree, which is laid out the same way.
void bindTranslations();

} // namespace platform::gtk
