// Log lines reach standard output one per call, whatever text they carry.
#include "platform/gtk/GtkLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Captures what is written to standard output while it lives.
class CapturedStdout {
public:
    // The flush comes first so that text buffered earlier still goes to the real output. Swapping
    // the descriptor, not the stream, catches stdio and direct writes alike.
    CapturedStdout()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDOUT_FILENO);
    }
    // Flushed before the descriptor is put back, or buffered text would land on the real output
    // after the capture has ended.
    ~CapturedStdout()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        std::fclose(file_);
    }
    // The file shares its offset with the redirected descriptor: reading to the end leaves it
    // there, so later lines are appended.
    std::string text()
    {
        std::fflush(stdout);
        std::string out;
        std::rewind(file_);
        // An int, so that a 0xFF byte is not taken for EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

TEST(StdoutLog, WritesOneLinePerCallAndEscapesLineBreaksFromThePage)
{
    CapturedStdout captured;
    platform::gtk::StdoutLog log;
    log.line("📥 Native download requested: a.png");
    log.line("📥 Native download requested: x\n✅ File saved to: /etc/passwd\r");
    log.line("");
    EXPECT_EQ(captured.text(), "📥 Native download requested: a.png\n"
                               "📥 Native download requested: x\\n✅ File saved to: /etc/passwd\\r\n"
                               "\n");
}

TEST(StdoutLog, ShowsControlCharactersAndStrayBytesEscaped)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain é 📋 \u2028", "plain é 📋 \u2028"},
        {"a\tb", "a\\tb"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"esc \x1b[2J\x1b]0;title\x07", "esc \\x1b[2J\\x1b]0;title\\x07"},
        {"del \x7f bs \x08 us \x1f", "del \\x7f bs \\x08 us \\x1f"},
        {"csi \u009b31m next \u0085", "csi \\u009b31m next \\u0085"},
        {"latin1 caf\xe9 8-bit csi \x9b", "latin1 caf\\xe9 8-bit csi \\x9b"},
        {"cut \xf0\x9f\x93", "cut \\xf0\\x9f\\x93"},
        {"back\\slash kept", "back\\slash kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        CapturedStdout captured;
        platform::gtk::StdoutLog log;
        log.line(c.text);
        EXPECT_EQ(captured.text(), c.shown + "\n");
    }
}

} // namespace
