// Process entry: reads the command line and hands control to the desktop's
// application run.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "platform/gtk/GtkLog.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/gtk/GtkTranslations.h"
#include "platform/Translate.h"

#include <cstdio>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    // Comes before the command line is read, because the usage error below is already a translated
    // text.
    platform::gtk::bindTranslations();
    // Leaves out the program name: "tarnwick --help" gives one element, "--help". The views point
    // into argv and copy nothing.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const app::CommandLine command = app::parseCommandLine(arguments);
    switch (command.action) {
    case app::CommandLine::Action::Help:
        std::fputs(app::usageText("tarnwick").c_str(), stdout);
        return app::kExitSuccess;
    case app::CommandLine::Action::Version:
        std::fputs(app::versionText().c_str(), stdout);
        return app::kExitSuccess;
    // Goes to standard error with its own exit status, so a script can tell it from the help and
    // version texts, which are printed to standard output and succeed.
    case app::CommandLine::Action::UsageError:
        std::fputs(platform::fillIn(platform::tr("tarnwick: {error}\nTry “tarnwick --help” for the options.\n"),
                                    {{"error", platform::gtk::escapeLogText(command.error)}})
                       .c_str(),
                   stderr);
        return app::kExitUsage;
    case app::CommandLine::Action::Run:
        break;
    }
    const platform::LaunchMode mode = command.hidden ? platform::LaunchMode::Hidden : platform::LaunchMode::Shown;
    // The services reach the delegate through this callback, so it is created inside the run and
    // not here. The mode goes to both, and the run's result becomes the exit status.
    return platform::gtk::runApplication(argc > 0 ? argv[0] : "tarnwick", command.files, mode,
                                         [mode](platform::Services& services) {
                                             return std::make_unique<app::AppDelegate>(services, mode);
                                         });
}
