// The tarnwick command's options and the files it is given.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = app::CommandLine::Action;

// Runs the parser over a table of argument lists and checks the action, files, hidden flag and
// error of each result. The rows fix the edge cases: after the first "--" everything is a file,
// even a second "--" or "--help", and a lone "-" is a file as well. A second test looks for key
// parts of the usage and version texts.
TEST(CommandLine, ReadsOptionsFilesAndTheEndOfOptions)
{
    const struct {
        std::vector<std::string_view> arguments;
        Action action;
        std::vector<std::string> files;
        bool hidden = false;
    } cases[] = {
        {{}, Action::Run, {}},
        {{"--hidden"}, Action::Run, {}, true},
        {{"a.json", "--hidden"}, Action::Run, {"a.json"}, true},
        {{"--", "--hidden"}, Action::Run, {"--hidden"}},
        {{"a.json", "b.png"}, Action::Run, {"a.json", "b.png"}},
        {{"--", "x.json"}, Action::Run, {"x.json"}},
        {{"--", "-x.json", "--", "--help"}, Action::Run, {"-x.json", "--", "--help"}},
        {{"-"}, Action::Run, {"-"}},
        {{"--version"}, Action::Version, {}},
        {{"a.json", "--help"}, Action::Help, {}},
        {{"-h"}, Action::Help, {}},
        {{"--versio"}, Action::UsageError, {}},
        {{"-x.json"}, Action::UsageError, {}},
        {{"a.json", "--gapplication-service"}, Action::UsageError, {}},
    };
    for (const auto& c : cases) {
        // Names the failing row by its arguments, since all rows share the same expectations.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const app::CommandLine command = app::parseCommandLine(c.arguments);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.files, c.files);
        EXPECT_EQ(command.hidden, c.hidden);
        // An error text must be there for a usage error and for no other action.
        EXPECT_EQ(command.error.empty(), c.action != Action::UsageError);
    }
}

TEST(CommandLine, HelpNamesTheFilesAndTheExitStatusesAndVersionTheVersion)
{
    const std::string usage = app::usageText("tarnwick");
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(usage.rfind("Usage: tarnwick [OPTION…] [FILE…]\n", 0), 0u);
    EXPECT_NE(usage.find("--version"), std::string::npos);
    EXPECT_NE(usage.find("--hidden"), std::string::npos);
    EXPECT_NE(usage.find("Exit status"), std::string::npos);
    EXPECT_EQ(app::versionText().rfind("tarnwick ", 0), 0u);
    EXPECT_EQ(app::versionText().back(), '\n');
}

} // namespace
