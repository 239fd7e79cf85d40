// The page's document reaches the app's own kept files part by part, and a
// quit waits for a large one while its parts keep coming.
#include "app/AppDelegate.h"
#include "TempFolder.h"
#include "fakes/FakeServices.h"
#include "webhost/Coordinator.h"
#include "webhost/Keeping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using platform::Value;
using platform::ValueDict;

ValueDict part(std::string what, std::string keep, std::string index, bool last, std::string data)
{
    return ValueDict {{"what", Value(std::move(what))}, {"keep", Value(std::move(keep))}, {"part", Value(std::move(index))},
                      {"last", Value(last ? "true" : "false")}, {"data", Value(std::move(data))}};
}

class KeepingTest : public ::testing::Test {
protected:
    void post(Value body) { keeping.handleMessage(body); }
    void post(ValueDict body) { post(Value(std::move(body))); }

    fakes::FakeDesktop desktop;
    std::vector<std::string> answers;
    webhost::Keeping keeping {desktop.services, [this](std::string answer) { answers.push_back(std::move(answer)); }};
};

TEST_F(KeepingTest, ADocumentInPartsIsWrittenWholeAndKeptOnceItsFileIsInPlace)
{
    post(part("document", "7", "0", false, "{\"pages\":"));
    post(part("document", "7", "1", false, "[{\"name\":\"Séance 🦆\"}"));
    EXPECT_TRUE(keeping.inProgress());
    post(part("document", "7", "2", true, "]}"));
    ASSERT_EQ(desktop.keptFiles.writes.size(), 1u);
    EXPECT_EQ(desktop.keptFiles.writes[0]->name, "document.json");
    EXPECT_TRUE(desktop.keptFiles.writes[0]->finished);
    EXPECT_THAT(answers, ElementsAre(R"({"what":"document","keep":"7","status":"received","part":"0"})",
                                     R"({"what":"document","keep":"7","status":"received","part":"1"})"));
    EXPECT_TRUE(keeping.inProgress()) << "still being written";

    desktop.keptFiles.complete(0);
    EXPECT_EQ(desktop.keptFiles.kept["document.json"], "{\"pages\":[{\"name\":\"Séance 🦆\"}]}");
    EXPECT_EQ(answers.back(), R"({"what":"document","keep":"7","status":"kept"})");
    EXPECT_FALSE(keeping.inProgress());
    EXPECT_THAT(desktop.log.lines, IsEmpty());

    // What the page keeps beside it goes to a file of its own.
    post(part("file", "8", "0", true, R"({"file":{"name":"plan.json","file":"t"},"unsaved":true})"));
    EXPECT_EQ(desktop.keptFiles.writes.at(1)->name, "document-file.json");
}

// Whatever the page posts, a body that is not a well-formed part is refused
// with a line, writes nothing, and fails the keep it names so the page does
// not wait on it.
TEST_F(KeepingTest, MalformedPartsAreRefused)
{
    struct Case {
        const char* name;
        Value body;
        bool answered;
    };
    ValueDict numberData = part("document", "1", "0", true, "");
    numberData["data"] = Value(3);
    ValueDict noData = part("document", "1", "0", true, "");
    noData.erase("data");
    ValueDict badLast = part("document", "1", "0", true, "x");
    badLast["last"] = Value("yes");
    const std::vector<Case> cases = {
        {"not a dictionary", Value("text"), false},
        {"null", Value(nullptr), false},
        {"unknown what", Value(part("settings", "1", "0", true, "x")), false},
        {"keep not a count", Value(part("document", "-1", "0", true, "x")), false},
        {"keep with a leading zero", Value(part("document", "01", "0", true, "x")), false},
        {"part not a count", Value(part("document", "1", "1e3", true, "x")), true},
        {"last neither true nor false", Value(badLast), true},
        {"data a number", Value(numberData), false},
        {"no data", Value(noData), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeDesktop fresh;
        std::vector<std::string> heard;
        webhost::Keeping k {fresh.services, [&](std::string a) { heard.push_back(std::move(a)); }};
        Value body = c.body;
        k.handleMessage(body);
        EXPECT_THAT(fresh.log.lines, ElementsAre("❌ Invalid keep message"));
        EXPECT_THAT(fresh.keptFiles.writes, IsEmpty());
        if (c.answered)
            EXPECT_THAT(heard, ElementsAre(HasSubstr("\"status\":\"failed\"")));
        else
            EXPECT_THAT(heard, IsEmpty());
        EXPECT_FALSE(k.inProgress());
    }
}

TEST_F(KeepingTest, APartOutOfOrderFailsItsKeepAndLeavesTheKeptFileAsItWas)
{
    post(part("document", "3", "0", false, "{"));
    post(part("document", "3", "2", true, "}"));
    EXPECT_THAT(desktop.log.lines, ElementsAre("❌ Invalid keep message: part 2 of keep 3 out of order"));
    EXPECT_EQ(answers.back(), R"({"what":"document","keep":"3","status":"failed","error":"invalid message"})");
    EXPECT_TRUE(desktop.keptFiles.writes[0]->abandoned);
    EXPECT_FALSE(keeping.inProgress());

    // A part of a keep that was never begun.
    post(part("document", "4", "1", true, "}"));
    EXPECT_EQ(answers.back(), R"({"what":"document","keep":"4","status":"failed","error":"invalid message"})");
    EXPECT_THAT(desktop.keptFiles.kept, IsEmpty());
}

// The page reloaded while it sent a document: its new keep replaces the
// unfinished one, whose file is never put in place.
TEST_F(KeepingTest, AKeepBegunAnewDropsTheUnfinishedOne)
{
    post(part("document", "1", "0", false, "old"));
    post(part("document", "1", "0", true, "new"));
    ASSERT_EQ(desktop.keptFiles.writes.size(), 2u);
    EXPECT_TRUE(desktop.keptFiles.writes[0]->abandoned);
    desktop.keptFiles.complete(1);
    EXPECT_EQ(desktop.keptFiles.kept["document.json"], "new");
    EXPECT_THAT(desktop.log.lines, IsEmpty());
}

TEST_F(KeepingTest, AFailureToWriteIsToldToThePageAndTheLog)
{
    post(part("document", "5", "0", true, "{}"));
    desktop.keptFiles.complete(0, platform::Error {"Could not write .document.json-Q1: No space left on device",
                                                   "No space left on device"});
    EXPECT_THAT(desktop.log.lines,
                ElementsAre("❌ Could not keep the document: Could not write .document.json-Q1: No space left on device"));
    EXPECT_EQ(answers.back(),
              R"({"what":"document","keep":"5","status":"failed","error":"No space left on device"})");
    EXPECT_THAT(desktop.keptFiles.kept, IsEmpty());

    desktop.keptFiles.beginFailure = platform::Error {"Could not make the folder", "read-only file system"};
    post(part("document", "6", "0", true, "{}"));
    EXPECT_EQ(answers.back(), R"({"what":"document","keep":"6","status":"failed","error":"read-only file system"})");
}

TEST_F(KeepingTest, WhatIsLargerThanItsLimitIsRefused)
{
    const std::string half(webhost::kKeptFileLimit / 2 + 1, 'x');
    post(part("file", "1", "0", false, half));
    post(part("file", "1", "1", true, half));
    EXPECT_THAT(desktop.log.lines, ElementsAre("❌ Could not keep the document's file: it is larger than 64 KiB"));
    EXPECT_THAT(answers.back(), HasSubstr("\"status\":\"failed\""));
    EXPECT_TRUE(desktop.keptFiles.writes[0]->abandoned);
}

// The page answers a quit's keep request once its document is in the kept
// file; a large one takes longer than the patience, and the wait goes on
// while its parts keep coming, and ends once they stop.
class KeepingQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        desktop.mainQueue.delayed.clear();
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    void keepPart(std::string index, bool last)
    {
        desktop.application.webViewConfiguration->onScriptMessage(
            platform::ScriptMessage {"nativeKeep", Value(part("document", "1", std::move(index), last, "x"))});
    }
    void runDelayed(std::size_t index) { desktop.mainQueue.delayed.at(index).second(); }

    TempFolder runtime;
    fakes::FakeDesktop desktop;
    app::AppDelegate delegate {desktop.services};
};

TEST_F(KeepingQuitTest, QuitWaitsWhilePartsKeepComingAndNoLongerOnceTheyStop)
{
    delegate.applicationShouldTerminate();
    keepPart("0", false);
    runDelayed(0);
    EXPECT_EQ(desktop.application.terminateCount, 0) << "a part came within the patience";
    ASSERT_EQ(desktop.mainQueue.delayed.size(), 2u);
    keepPart("1", false);
    runDelayed(1);
    EXPECT_EQ(desktop.application.terminateCount, 0);
    runDelayed(2);
    EXPECT_EQ(desktop.application.terminateCount, 1) << "no part for a whole patience";
    // The line tells the whole wait.
    EXPECT_THAT(desktop.log.lines,
                Contains("❌ The page did not keep its document within 6000 ms; quitting without waiting for it"));
}

ValueDict readPart(std::string what, std::string index)
{
    return ValueDict {{"what", Value(std::move(what))}, {"read", Value(std::move(index))}};
}

// At its start the page reads back what was kept, a part at a time, each
// ending on a whole character.
TEST_F(KeepingTest, WhatWasKeptIsReadBackInPartsOfWholeCharacters)
{
    desktop.keptFiles.kept["document.json"] = "{\"name\":\"é🦆\"}";
    desktop.keptFiles.partBytes = 12;
    post(readPart("document", "0"));
    post(readPart("document", "1"));
    EXPECT_THAT(answers, ElementsAre(R"({"what":"document","read":"0","status":"part","last":"false","data":"{\"name\":\"é"})",
                                     R"({"what":"document","read":"1","status":"part","last":"true","data":"🦆\"}"})"));
    answers.clear();

    post(readPart("file", "0"));
    EXPECT_THAT(answers, ElementsAre(R"({"what":"file","read":"0","status":"absent"})"));
    // A part asked out of order reads nothing.
    post(readPart("document", "2"));
    EXPECT_EQ(answers.back(), R"({"what":"document","read":"2","status":"failed","error":"invalid message"})");
    EXPECT_EQ(desktop.keptFiles.reads, 3);

    desktop.keptFiles.readFailure = platform::Error {"The kept file /data/document.json is not read: it is not a regular file",
                                                     "it is not a regular file"};
    post(readPart("document", "0"));
    EXPECT_EQ(answers.back(), R"({"what":"document","read":"0","status":"failed","error":"it is not a regular file"})");
    EXPECT_THAT(desktop.log.lines, Contains("❌ The kept file /data/document.json is not read: it is not a regular file"));
}

// The page takes seconds to put a large document into text before its first
// part: the wait allows for it, by the size last known.
TEST_F(KeepingTest, TheWaitForALargeDocumentAllowsForItsSize)
{
    const auto patience = std::chrono::milliseconds(2000);
    EXPECT_EQ(keeping.stallAllowance(patience), patience);
    keeping.documentReplaced(std::uint64_t {1} << 30);
    EXPECT_GE(keeping.stallAllowance(patience), std::chrono::seconds(20));
    keeping.documentReplaced(1000);
    EXPECT_EQ(keeping.stallAllowance(patience), patience) << "a small document opened in its place";
    post(part("document", "1", "0", false, std::string(std::size_t {200} << 20, 'x')));
    EXPECT_GE(keeping.stallAllowance(patience), std::chrono::seconds(5)) << "what is on its way counts";
}

// A close hides the window once the document is on its way, without waiting
// for all of it: the page has taken the last keys by then.
TEST_F(KeepingQuitTest, ACloseHidesOnceTheDocumentIsOnItsWay)
{
    fakes::FakeWindow& window = *desktop.application.mainWindow;
    EXPECT_FALSE(delegate.windowShouldClose());
    keepPart("0", false);
    runDelayed(0);
    EXPECT_FALSE(window.visible);
    EXPECT_THAT(desktop.log.lines, Not(Contains(HasSubstr("did not keep"))));
    EXPECT_EQ(desktop.mainQueue.delayed.size(), 1u) << "no more waiting";
}

} // namespace
