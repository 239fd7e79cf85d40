// The app's own renderer and compositing choice, for the floor window: the
// floor measures what a bare window costs when it draws the way Tarnwick does.
#include "platform/gtk/desktop/RendererChoice.h"

extern "C" {

void floor_prepare_renderer(void) { platform::gtk::prepareRenderer(); }

void floor_choose_renderer(void) { platform::gtk::chooseRenderer(); }

int floor_only_software_gl(void) { return platform::gtk::onlySoftwareGL() ? 1 : 0; }

}
