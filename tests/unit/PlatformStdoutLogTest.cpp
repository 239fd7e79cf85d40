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
    CapturedStdout()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~CapturedStdout()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        std::fclose(file_);
    }
    std::string text()
    {
        std::fflush(stdout);
        std::string out;
        std::rewind(file_);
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

} // namespace
