// The tarnwick command's options.
#include "app/CommandLine.h"

#include "platform/Translate.h"

namespace app {

// Reads the arguments in one pass from left to right and builds the help and version texts,
// printing nothing itself. The first help, version or unknown option ends the pass with a fresh
// result, so files and flags gathered before it are dropped: "--hidden a.json --help" gives Help
// with no files.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments)
{
    CommandLine result;
    bool options = true;
    for (std::string_view argument : arguments) {
        if (options && argument == "--") {
            // Only the first "--" is consumed; a second one fails every options test and is kept
            // as a file.
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            return {.action = CommandLine::Action::Help};
        } else if (options && argument == "--version") {
            return {.action = CommandLine::Action::Version};
        } else if (options && argument == "--hidden") {
            result.hidden = true;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            // Tested after the known options, which would match here too. The size check comes
            // before the index because an empty argument has no first character; it goes into
            // files as an empty string.
            return {.action = CommandLine::Action::UsageError,
                    .error = platform::fillIn(platform::tr("unknown option “{option}”"), {{"option", argument}})};
        } else {
            result.files.emplace_back(argument);
        }
    }
    return result;
}

std::string usageText(std::string_view program)
{
    // Translated with {program} still in place, so the text looked up is the same whatever the
    // program's name.
    return platform::fillIn(platform::tr(
        "Usage: {program} [OPTION…] [FILE…]\n"
           "Opens each FILE, a project (.json) or a picture (PNG, JPEG, GIF, WebP, BMP, TIFF, SVG), in\n"
           "the Tarnwick editor: in the window that is already running, if there is one. A PNG or\n"
           "SVG exported with its document opens as that document.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --hidden   start without showing the window, as at login: Super+Shift+E\n"
           "                 shows it (a Tarnwick already running is left as it is)\n"
           "  --             end of options: every later argument is a FILE\n"
           "\n"
           "Exit status: 0 when every FILE was handed to the editor, 1 when a FILE cannot be\n"
           "opened or the running Tarnwick cannot be reached, 2 for an unknown option.\n"),
        {{"program", program}});
}

std::string versionText() { return std::string("tarnwick ") + TARNWICK_VERSION_STRING + "\n"; }

} // namespace app
