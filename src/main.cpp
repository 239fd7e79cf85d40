// Process entry: hands control to the desktop's application run.
#include "app/AppDelegate.h"
#include "platform/gtk/GtkPlatform.h"

int main(int argc, char** argv)
{
    return platform::gtk::runApplication(argc, argv, [](platform::Services& services) {
        return std::make_unique<app::AppDelegate>(services);
    });
}
