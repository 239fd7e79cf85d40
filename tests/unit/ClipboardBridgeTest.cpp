// Copy and paste through the fake clipboard: body checks, the order of the
// paste reads, and what reaches the page.
#include "clipboard/ClipboardBridge.h"
#include "fakes/FakeServices.h"
#include "files/DataUrl.h"
#include "webhost/Coordinator.h"
#include "webhost/WebViewHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using platform::Value;
using platform::ValueDict;

// The MIME types a copy is stored under. The two read names below have the form in which the fake
// records a read: "text:" and the types asked for, joined by commas. Both plain types are
// therefore asked for in one read, the one with a charset first.
const std::string kObject = "application/x-tarnwick-object";
const std::string kUtf8 = "text/plain;charset=utf-8";
const std::string kPlain = "text/plain";
const std::string kObjectRead = "text:" + kObject;
const std::string kPlainRead = "text:" + kUtf8 + "," + kPlain;

class ClipboardTest : public ::testing::Test {
protected:
    // The scripts in the order they were sent, whether or not the page has run them yet.
    std::vector<std::string> scripts() const
    {
        std::vector<std::string> out;
        for (auto& evaluation : desktop.application.webView->evaluations)
            out.push_back(evaluation.script);
        return out;
    }
    // Lets the page run every script it was sent, successfully.
    void pageRunsScripts()
    {
        // A completion given no error stands for a script that ran, and it is what brings out the
        // "sent to JavaScript" lines. Each call completes all the scripts so far, so a second call
        // in one test would complete the earlier ones again.
        for (auto& evaluation : desktop.application.webView->evaluations)
            evaluation.completion(std::nullopt);
    }
    // The message only starts the first read. Settling lets that read answer and carries the paste
    // through the reads that follow, so nothing can be expected of the page before it.
    void paste()
    {
        coordinator->didReceiveScriptMessage({"nativePaste", Value(nullptr)});
        desktop.pasteboard.settle();
    }

    // The fake desktop comes first because the coordinator and the view are made from its
    // services. Tests set the clipboard up in it before a message and look there afterwards for
    // texts, log lines and scripts.
    fakes::FakeDesktop desktop;
    std::shared_ptr<webhost::Coordinator> coordinator = webhost::Coordinator::create(desktop.services);
    std::shared_ptr<platform::WebView> view = webhost::makeWebView(desktop.services, coordinator);
};

// One message body and what it should leave behind. No value in stored means the body is refused,
// which differs from an empty string: that is accepted and stored.
struct CopyCase {
    const char* name;
    Value body;
    std::optional<std::string> stored; // the text under all three types, when accepted
    // GoogleTest finds this through the type's namespace and prints the name for a failing case
    // instead of the object's raw bytes.
    friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

class CopyTest : public ClipboardTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, StoresTheDataUnderEveryTypeOrLeavesTheClipboardAlone)
{
    const CopyCase& c = GetParam();
    // The clipboard starts with a text, a type that a copy does not write, and a picture. A copy
    // that merged its types into the old contents would leave text/html behind and fail the
    // comparison below.
    desktop.pasteboard.texts = {{kPlain, "earlier"}, {"text/html", "<b>earlier</b>"}};
    desktop.pasteboard.image = platform::Bytes {1, 2, 3};
    auto before = desktop.pasteboard.texts;

    coordinator->didReceiveScriptMessage({"nativeCopy", c.body});

    if (c.stored) {
        // No settling is needed here: a copy without a picture is finished when the message
        // returns.
        EXPECT_THAT(desktop.log.lines, ElementsAre("📋 Copied to native pasteboard"));
        EXPECT_EQ(desktop.pasteboard.texts,
                  (std::map<std::string, std::string> {{kObject, *c.stored}, {kUtf8, *c.stored}, {kPlain, *c.stored}}));
        EXPECT_FALSE(desktop.pasteboard.image) << "the copy replaces everything that was there";
    } else {
        EXPECT_THAT(desktop.log.lines, ElementsAre("❌ Invalid copy message"));
        // Comparing the texts alone would miss a write that put the same contents back, so the
        // number of writes is checked too.
        EXPECT_EQ(desktop.pasteboard.writeCount, 0);
        EXPECT_EQ(desktop.pasteboard.texts, before);
        EXPECT_TRUE(desktop.pasteboard.image);
    }
    // A copy sends nothing to the page, accepted or not; its outcome is told in the log only.
    EXPECT_TRUE(desktop.application.webView->evaluations.empty());
}

// A body must be a dictionary whose entries are all strings and which has "data". That is why
// {"data": "X", "n": 3} is refused although its data is good, while an unknown string entry such
// as "kind" is let through. The text is stored byte for byte, line breaks and U+2028 included. The
// names become part of the test names, so they must be unique and without spaces, unlike the names
// in the tables that are looped over.
INSTANTIATE_TEST_SUITE_P(Bodies, CopyTest, ::testing::Values(
    CopyCase {"DataOnly", ValueDict {{"data", "X"}}, "X"},
    CopyCase {"DataWithOtherStringEntry", ValueDict {{"data", "{\"objects\":[]}"}, {"kind", "objects"}}, "{\"objects\":[]}"},
    CopyCase {"EmptyData", ValueDict {{"data", ""}}, ""},
    CopyCase {"MultiLineUnicodeData", ValueDict {{"data", "a'b\\c\r\nü\u2028"}}, "a'b\\c\r\nü\u2028"},
    CopyCase {"OtherEntryIsNumber", ValueDict {{"data", "X"}, {"n", 3}}, std::nullopt},
    CopyCase {"DataIsNumber", ValueDict {{"data", 3}}, std::nullopt},
    CopyCase {"DataIsNull", ValueDict {{"data", nullptr}}, std::nullopt},
    CopyCase {"NoDataEntry", ValueDict {{"text", "X"}}, std::nullopt},
    CopyCase {"EmptyDictionary", ValueDict {}, std::nullopt},
    CopyCase {"String", Value("X"), std::nullopt},
    CopyCase {"List", Value(platform::ValueList {Value("X")}), std::nullopt},
    CopyCase {"Null", Value(nullptr), std::nullopt},
    CopyCase {"Number", Value(1), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, SvgCopyIsOfferedAsSvgBesideTheOtherTypes)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"2\" height=\"2\"/></svg>";
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", svg}, {"as", "svg"}}});
    EXPECT_THAT(desktop.log.lines, ElementsAre("📋 Copied to native pasteboard"));
    // The request adds image/svg+xml to the usual three types, all with the same text, so a target
    // that knows only plain text still gets the markup.
    EXPECT_EQ(desktop.pasteboard.texts, (std::map<std::string, std::string> {
                                            {kObject, svg}, {"image/svg+xml", svg}, {kUtf8, svg}, {kPlain, svg}}));

    // Text that is not SVG never goes out as a picture type: it is copied as
    // text, and the line says why.
    desktop.log.lines.clear();
    // The markup contains an svg element, but its root is html, and the root decides.
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "<html><svg/></html>"}, {"as", "svg"}}});
    EXPECT_THAT(desktop.log.lines, ElementsAre("❌ Copy as SVG is not an SVG document; copying it as text alone",
                                               "📋 Copied to native pasteboard"));
    EXPECT_EQ(desktop.pasteboard.texts, (std::map<std::string, std::string> {
                                            {kObject, "<html><svg/></html>"}, {kUtf8, "<html><svg/></html>"},
                                            {kPlain, "<html><svg/></html>"}}));

    // Any other "as" is an ordinary copy.
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "X"}, {"as", "png"}}});
    EXPECT_EQ(desktop.pasteboard.texts, (std::map<std::string, std::string> {{kObject, "X"}, {kUtf8, "X"}, {kPlain, "X"}}));
}

TEST_F(ClipboardTest, CopyThatCannotClaimTheClipboardSaysSo)
{
    // Makes the fake refuse ownership of the clipboard, as when the platform does not grant it.
    desktop.pasteboard.claims = false;
    desktop.pasteboard.texts = {{kPlain, "earlier"}};
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "X"}}});
    EXPECT_THAT(desktop.log.lines, ElementsAre("❌ Could not take over the native pasteboard"));
    // A failed claim must leave the earlier text in place; the only trace of the copy is the log
    // line.
    EXPECT_EQ(desktop.pasteboard.texts.at(kPlain), "earlier");
}

// A picture of the copy goes beside the text only when it is a strict base64
// PNG data URL; any other picture is refused with a line and the objects are
// still copied, as they would be without one.
TEST_F(ClipboardTest, CopyPictureIsOfferedOnlyWhenItIsAStrictPng)
{
    // The length is given because the bytes contain zeros, at which a plain C string would end
    // after 8 bytes. The 16 are the 8 of the PNG signature, 4 for the length of the first chunk
    // and the 4 letters IHDR.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string pngURL = files::makeDataURL("image/png", platform::Bytes(png.begin(), png.end()));
    struct Case {
        const char* name;
        std::string image;
        bool offered;
    };
    // The prefix "data:image/png;base64," is 22 characters long, so substr(22) leaves the bare
    // base64. The jpeg case thus carries a good PNG and fails on its media type alone, and the
    // "not base64" case fails on one trailing space.
    const Case cases[] = {
        {"png", pngURL, true},
        {"jpeg media type", "data:image/jpeg;base64," + pngURL.substr(22), false},
        {"not base64", pngURL + " ", false},
        {"not a png inside", files::makeDataURL("image/png", platform::Bytes {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}), false},
        {"remote", "https://example.com/a.png", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.log.lines.clear();
        // Put back for each case, so that a picture left by an earlier case cannot pass for the
        // one offered, and a refused one is seen to clear what was there.
        desktop.pasteboard.image = platform::Bytes {1, 2, 3};
        coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "X"}, {"image", c.image}}});
        // A copy with a picture finishes later than its message, so both the picture and the log
        // lines are looked at after settling.
        desktop.pasteboard.settle();
        EXPECT_EQ(desktop.pasteboard.texts.at(kPlain), "X");
        if (c.offered) {
            ASSERT_TRUE(desktop.pasteboard.image);
            EXPECT_EQ(std::string(desktop.pasteboard.image->begin(), desktop.pasteboard.image->end()), png);
            EXPECT_THAT(desktop.log.lines, ElementsAre("📋 Copied to native pasteboard"));
        } else {
            EXPECT_FALSE(desktop.pasteboard.image) << "the earlier picture is gone with the rest";
            EXPECT_THAT(desktop.log.lines, ElementsAre("❌ Invalid copy picture; copying the objects alone",
                                                       "📋 Copied to native pasteboard"));
        }
    }
    // A picture that is not a string makes the whole message invalid, as before.
    desktop.log.lines.clear();
    // Same rule as for the "n" entry that is a number: one entry of the wrong kind refuses the
    // body, whereas a bad picture in a string costs only the picture.
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "Y"}, {"image", Value(3.0)}}});
    EXPECT_THAT(desktop.log.lines, ElementsAre("❌ Invalid copy message"));
}

// The platform decodes the picture away from the main loop before it offers
// it, and scales one that other applications could not take; the copy is
// told once the picture is settled, and a later copy that came first wins.
TEST_F(ClipboardTest, CopyPictureThePlatformRefusesOrScalesIsTold)
{
    // The signature and one more byte are enough to pass the bridge's own check of the picture.
    // What happens after that is decided by the outcome each step below sets in the fake.
    const std::string pngURL = files::makeDataURL("image/png", platform::Bytes {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1});
    using Picture = platform::PictureCopy::Picture;
    desktop.pasteboard.pictureCopy = {.picture = Picture::Undecodable, .error = platform::Error {"junk"}};
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "X"}, {"image", pngURL}}});
    EXPECT_EQ(desktop.pasteboard.texts.at(kPlain), "X") << "the text is there before the picture is decoded";
    // The log waits for the picture's outcome although the text is already on the clipboard,
    // because the refusal must come before the "Copied" line.
    EXPECT_TRUE(desktop.log.lines.empty());
    desktop.pasteboard.settle();
    EXPECT_FALSE(desktop.pasteboard.image);
    // The sizes are handed in by the test, which checks how they are reported. 20000×20000 is
    // 400,000,000 pixels, above the limit named; 6667×6667 is 44,448,889, below it. Bytes are
    // written in decimal units: 1,200,000 as 1.2 MB and 900,000 as 900 kB.
    desktop.pasteboard.pictureCopy = {.picture = Picture::Scaled, .fromWidth = 20000, .fromHeight = 20000,
                                      .toWidth = 6667, .toHeight = 6667, .fromBytes = 1'200'000,
                                      .toBytes = 900'000, .why = "other applications take at most 67,108,864 pixels"};
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "Y"}, {"image", pngURL}}});
    desktop.pasteboard.settle();
    EXPECT_TRUE(desktop.pasteboard.image);
    // Losing to a later copy is no failure: the log gets the ordinary "Copied" line and no word
    // about the picture.
    desktop.pasteboard.pictureCopy = {.picture = Picture::Superseded};
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "Z"}, {"image", pngURL}}});
    desktop.pasteboard.settle();
    // The copy fails at the claim here, so its one line is about the clipboard and nothing is said
    // of the picture or of a copy.
    desktop.pasteboard.claims = false;
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", "W"}, {"image", pngURL}}});
    desktop.pasteboard.settle();
    // Four copies give six lines: X and Y two each, with the remark on the picture before
    // "Copied", and Z and W one each.
    EXPECT_THAT(desktop.log.lines,
                ElementsAre("❌ Invalid copy picture; copying the objects alone", "📋 Copied to native pasteboard",
                            "📋 Copy picture scaled from 20000×20000 (1.2 MB) to 6667×6667 (900 kB): other applications "
                            "take at most 67,108,864 pixels",
                            "📋 Copied to native pasteboard", "📋 Copied to native pasteboard",
                            "❌ Could not take over the native pasteboard"));
}

// An image that is there but does not decode is a line, and the page hears
// that nothing was pasted.
TEST_F(ClipboardTest, UndecodablePastedImageIsToldToTheLogAndThePage)
{
    // The decoder's own words are for the log; the page gets a fixed sentence that a user can
    // read.
    desktop.pasteboard.undecodableImage = "Not a PNG file (gdk-pixbuf-error-quark, 3)";
    paste();
    EXPECT_THAT(desktop.log.lines,
                ElementsAre("❌ Pasteboard image could not be decoded: Not a PNG file (gdk-pixbuf-error-quark, 3)"));
    // The script first asks whether the page has the handler, so a page without it does not turn
    // the report into a JavaScript error.
    EXPECT_THAT(scripts(), ElementsAre("if (typeof window.handleNativePasteResult === 'function') "
                                       "window.handleNativePasteResult('{\"kind\":\"paste\",\"status\":\"failed\","
                                       "\"error\":\"the picture on the clipboard could not be read\"}');"));
}

TEST_F(ClipboardTest, CopiedObjectsPasteBackAsTheSameText)
{
    // The apostrophe and the final line break are the characters that could break a script's
    // single-quoted string. They arrive as \' and \n, while double quotes stay as they are.
    const std::string copied = "{\"type\":\"rect\",\"left\":10,\"label\":\"it's\"}\n";
    coordinator->didReceiveScriptMessage({"nativeCopy", ValueDict {{"data", copied}}});
    paste();
    EXPECT_THAT(scripts(), ElementsAre("window.handleNativePasteContent('{\"type\":\"rect\",\"left\":10,\"label\":\"it\\'s\"}\\n');"));
    // The object type answered, so neither plain text nor an image was asked for.
    EXPECT_THAT(desktop.pasteboard.reads, ElementsAre(kObjectRead));
    pageRunsScripts();
    EXPECT_THAT(desktop.log.lines, ElementsAre("📋 Copied to native pasteboard", "📥 Pasted Tarnwick object from pasteboard",
                                               "✅ Paste content sent to JavaScript"));
}

// The state of the clipboard before a paste and all that should follow from it: the reads in
// order, the scripts sent and the log.
struct PasteCase {
    const char* name;
    std::map<std::string, std::string> texts;
    // Maps a type to the reason its text cannot be decoded; the reason ends up in the log line.
    std::map<std::string, std::string> unreadable;
    std::optional<platform::Bytes> image;
    // Checked in full, so a read too many fails a case even when the page gets the right content.
    std::vector<std::string> reads;
    std::vector<std::string> scripts;
    std::vector<std::string> lines; // including the page's outcome lines
    friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

// The bare signature, with no picture data after it. Its 8 bytes make the 12 base64 characters in
// the script below, the last one being padding.
const platform::Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const std::string kPngScript = "window.handleNativeImageContent('data:image/png;base64,iVBORw0KGgo=');";
const std::string kJson = "{\"type\":\"rect\",\"left\":0}";
const std::string kJsonScript = "window.handleNativePasteContent('{\"type\":\"rect\",\"left\":0}');";
const std::string kObjectLine = "📥 Pasted Tarnwick object from pasteboard";
const std::string kJsonLine = "📥 Pasted JSON object from pasteboard";
const std::string kImageLine = "📥 Pasted image from pasteboard";
const std::string kTextLine = "📥 Pasted text from pasteboard";
const std::string kPasteSent = "✅ Paste content sent to JavaScript";
const std::string kImageSent = "✅ Image sent to JavaScript";
const std::string kSvgRead = "text:image/svg+xml";
// The full order of a paste. A case lists all four reads when nothing before the image could be
// delivered at once, even if text read earlier is delivered in the end.
const std::vector<std::string> kAllReads = {kObjectRead, kPlainRead, kSvgRead, "image"};
const std::string kSvg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"2\"/></svg>";
const std::string kSvgScript =
    "window.handleNativePasteContent('<?xml version=\"1.0\"?>\\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"2\"/></svg>');";
const std::string kSvgLine = "📥 Pasted SVG text from pasteboard";
// Sent when text could not be decoded and the clipboard offered nothing else to paste.
const std::string kTextToast = "if (typeof window.handleNativePasteResult === 'function') "
                               "window.handleNativePasteResult('{\"kind\":\"paste\",\"status\":\"failed\","
                               "\"error\":\"the text on the clipboard is not valid UTF-8\"}');";

class PasteTest : public ClipboardTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTest, DeliversTheFirstUsableContent)
{
    const PasteCase& c = GetParam();
    desktop.pasteboard.texts = c.texts;
    desktop.pasteboard.unreadable = c.unreadable;
    desktop.pasteboard.image = c.image;

    paste();
    // Reads and scripts are compared before the page runs anything; running the scripts then adds
    // the outcome lines that close the expected log.
    EXPECT_THAT(desktop.pasteboard.reads, ElementsAreArray(c.reads));
    EXPECT_THAT(scripts(), ElementsAreArray(c.scripts));
    pageRunsScripts();
    EXPECT_THAT(desktop.log.lines, ElementsAreArray(c.lines));
}

// Objects win, even empty ones, then text that looks like the editor's JSON or like SVG, then the
// SVG type, then the image. Ordinary text has to wait for the image read: "hello" beside a picture
// gives the picture, while the meeting notes without one are pasted. Blank text, or text that
// starts like JSON but lacks the probed keys, is dropped without a word. Undecodable text is
// logged and passed over, and the page hears of it only when nothing else was delivered. An image
// of zero bytes counts as none.
INSTANTIATE_TEST_SUITE_P(ClipboardStates, PasteTest, ::testing::Values(
    PasteCase {"ObjectOnly", {{kObject, "opaque 'objects'"}}, {}, std::nullopt, {kObjectRead},
               {"window.handleNativePasteContent('opaque \\'objects\\'');"}, {kObjectLine, kPasteSent}},
    PasteCase {"ObjectBeatsJsonAndImage", {{kObject, "mine"}, {kUtf8, kJson}}, {}, kPng, {kObjectRead},
               {"window.handleNativePasteContent('mine');"}, {kObjectLine, kPasteSent}},
    PasteCase {"EmptyObjectIsStillAnObject", {{kObject, ""}, {kUtf8, kJson}}, {}, std::nullopt, {kObjectRead},
               {"window.handleNativePasteContent('');"}, {kObjectLine, kPasteSent}},
    PasteCase {"JsonWithTypeAndLeft", {{kUtf8, kJson}}, {}, kPng, {kObjectRead, kPlainRead},
               {kJsonScript}, {kJsonLine, kPasteSent}},
    PasteCase {"JsonWithTypeAndObjects", {{kUtf8, "{\"version\":\"5\",\"objects\":[{\"type\":\"circle\"}]}\r\n"}}, {},
               std::nullopt, {kObjectRead, kPlainRead},
               {"window.handleNativePasteContent('{\"version\":\"5\",\"objects\":[{\"type\":\"circle\"}]}\\r\\n');"},
               {kJsonLine, kPasteSent}},
    PasteCase {"JsonOnlyUnderBareTextPlain", {{kPlain, kJson}}, {}, std::nullopt, {kObjectRead, kPlainRead},
               {kJsonScript}, {kJsonLine, kPasteSent}},
    PasteCase {"NotJsonButHasTheProbes", {{kUtf8, "say \"type\" then \"left\""}}, {}, std::nullopt,
               {kObjectRead, kPlainRead}, {"window.handleNativePasteContent('say \"type\" then \"left\"');"},
               {kJsonLine, kPasteSent}},
    PasteCase {"TypeAloneIsIgnored", {{kUtf8, "{\"type\":\"rect\"}"}}, {}, std::nullopt, kAllReads, {}, {}},
    PasteCase {"CapitalTypeIsIgnored", {{kUtf8, "{\"Type\":\"rect\",\"left\":0}"}}, {}, std::nullopt, kAllReads, {}, {}},
    PasteCase {"FailingTextGivesWayToImage", {{kUtf8, "hello"}}, {}, kPng, kAllReads, {kPngScript}, {kImageLine, kImageSent}},
    PasteCase {"ImageOnly", {}, {}, kPng, kAllReads, {kPngScript}, {kImageLine, kImageSent}},
    // Another application's plain text, with no picture: the page makes a
    // text object of it. Text that starts as JSON does is no plain text.
    PasteCase {"PlainTextWithoutImage", {{kUtf8, "Meeting notes:\n  \u2022 agenda 'one'"}}, {}, std::nullopt, kAllReads,
               {"window.handleNativePasteContent('Meeting notes:\\n  \u2022 agenda \\'one\\'');"},
               {kTextLine, kPasteSent}},
    PasteCase {"WhiteSpaceIsNoText", {{kUtf8, " \r\n\t"}}, {}, std::nullopt, kAllReads, {}, {}},
    PasteCase {"BrokenJsonIsNoText", {{kUtf8, "  [1, 2"}}, {}, std::nullopt, kAllReads, {}, {}},
    PasteCase {"EmptyImageIsNoImage", {}, {}, platform::Bytes {}, kAllReads, {}, {}},
    PasteCase {"Empty", {}, {}, std::nullopt, kAllReads, {}, {}},
    PasteCase {"UndecodableObjectIsNamedAndSkipped", {{kUtf8, kJson}}, {{kObject, "invalid UTF-8 at byte 2"}},
               std::nullopt, {kObjectRead, kPlainRead}, {kJsonScript},
               {"❌ Pasteboard text is not UTF-8: invalid UTF-8 at byte 2", kJsonLine, kPasteSent}},
    PasteCase {"UndecodableTextGivesWayToImage", {}, {{kUtf8, "invalid UTF-8 at byte 0"}}, kPng, kAllReads,
               {kPngScript}, {"❌ Pasteboard text is not UTF-8: invalid UTF-8 at byte 0", kImageLine, kImageSent}},
    // Text that is not UTF-8 and nothing else to paste: the page says so.
    PasteCase {"UndecodableTextAloneIsToldToThePage", {}, {{kUtf8, "invalid UTF-8 at byte 0"}}, std::nullopt, kAllReads,
               {kTextToast}, {"❌ Pasteboard text is not UTF-8: invalid UTF-8 at byte 0"}},
    PasteCase {"UndecodableObjectAloneIsToldToThePage", {}, {{kObject, "invalid UTF-8 at byte 1"}}, std::nullopt,
               kAllReads, {kTextToast}, {"❌ Pasteboard text is not UTF-8: invalid UTF-8 at byte 1"}},
    // SVG markup is pasted as text, for the page to make shapes of, ahead of
    // any picture (another application's rendering of the same drawing).
    PasteCase {"SvgTextBeatsImage", {{kPlain, kSvg}}, {}, kPng, {kObjectRead, kPlainRead}, {kSvgScript},
               {kSvgLine, kPasteSent}},
    PasteCase {"SvgTypeIsReadAsText", {{kUtf8, "a drawing"}, {"image/svg+xml", kSvg}}, {}, kPng,
               {kObjectRead, kPlainRead, kSvgRead}, {kSvgScript}, {kSvgLine, kPasteSent}},
    PasteCase {"SvgTypeThatIsNoSvgIsNoText", {{"image/svg+xml", "<html/>"}}, {}, std::nullopt, kAllReads, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, PasteOutcomeLinePrecedesThePageOutcomeLine)
{
    desktop.pasteboard.image = kPng;
    paste();
    // Stops the test here if no script was sent, since the first one is indexed below.
    ASSERT_EQ(desktop.application.webView->evaluations.size(), 1u);
    EXPECT_THAT(desktop.log.lines, ElementsAre(kImageLine)) << "written right after the send, before the page has run it";
    // A completion with a text reports a failed script; the error line then takes the place of the
    // success line.
    desktop.application.webView->evaluations[0].completion(std::string("TypeError (WebKitJavascriptError, 699)"));
    EXPECT_THAT(desktop.log.lines, ElementsAre(kImageLine, "❌ JavaScript error: TypeError (WebKitJavascriptError, 699)"));
}

TEST_F(ClipboardTest, PageGoneDuringAReadEndsThePasteSilently)
{
    // There is an image to find, so a paste that carried on without its page would show up in the
    // reads.
    desktop.pasteboard.image = kPng;
    coordinator->didReceiveScriptMessage({"nativePaste", Value(nullptr)});
    // Watches without owning, to tell whether something still holds the coordinator once the known
    // holders are gone.
    std::weak_ptr<webhost::Coordinator> watch = coordinator;
    // The test's own references go first, then those of the fake application, whose view and
    // configuration could keep the coordinator alive. The read started above is still waiting.
    coordinator.reset();
    view.reset();
    desktop.application.webView.reset();
    desktop.application.webViewConfiguration.reset();
    // Without this the checks below would prove little, as a coordinator still alive would simply
    // go on with the paste.
    ASSERT_TRUE(watch.expired()) << "the pending read does not keep the page's coordinator alive";
    // The waiting read answers now, with nobody left to receive it. It must neither ask for the
    // next type nor write a line.
    desktop.pasteboard.settle();
    EXPECT_THAT(desktop.pasteboard.reads, ElementsAre(kObjectRead)) << "no further reads once the page is gone";
    EXPECT_TRUE(desktop.log.lines.empty());
}

TEST_F(ClipboardTest, TwoPastesEachDeliver)
{
    desktop.pasteboard.texts = {{kUtf8, kJson}};
    // The second paste starts before the first has had any answer, so each must carry its own
    // progress through the reads. One settling finishes both.
    coordinator->didReceiveScriptMessage({"nativePaste", Value(nullptr)});
    coordinator->didReceiveScriptMessage({"nativePaste", Value(nullptr)});
    desktop.pasteboard.settle();
    EXPECT_THAT(scripts(), ElementsAre(kJsonScript, kJsonScript));
    // No "sent" lines follow, because the page is not made to run the scripts.
    EXPECT_THAT(desktop.log.lines, ElementsAre(kJsonLine, kJsonLine));
}

// Shared by both probe tests, so the flag is simply the answer expected from the probe being
// tested. The text is a borrowed pointer, and a string it comes from must outlive the table.
struct ProbeCase {
    const char* text;
    bool editorJson;
};

TEST(ClipboardProbe, LooksForTheQuotedKeys)
{
    // The probe wants "type" and either "left" or "objects", quotes included and in lower case, in
    // any order. It searches the text without parsing it, so junk around the keys passes, while
    // "type " with a space inside the quotes does not.
    const ProbeCase cases[] = {
        {R"({"type":"rect","left":1})", true},
        {R"({"objects":[],"type":"group"})", true},
        {R"("left" "type")", true},
        {R"(junk "type"junk"objects" junk)", true},
        {R"({"type":"rect"})", false},
        {R"({"left":1,"objects":[]})", false},
        {R"({"Type":"rect","left":1})", false},
        {R"({"type":"rect","Left":1,"Objects":[]})", false},
        {R"({type:"rect",left:1})", false},
        {R"({'type':'rect','left':1})", false},
        {R"({"type ":"rect","left":1})", false},
        {"", false},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clipboard::looksLikeEditorJson(c.text), c.editorJson);
    }
}

TEST(ClipboardProbe, SvgIsTheRootElement)
{
    // Only the start counts, as far as the page looks for the same.
    const std::string early = "<!--" + std::string(4000, '-') + "--><svg/>";
    // The root element comes after 4 + 4000 + 3 = 4007 characters in the first text and after 5007
    // in this one. The end of the searched part lies somewhere between; the test does not fix it
    // more closely.
    const std::string late = "<!--" + std::string(5000, '-') + "--><svg/>";
    // A byte order mark, white space, the XML declaration, processing instructions, comments and a
    // document type may come before the root. A > inside a comment or an entity's value must not
    // end them early. The root's name must be exactly svg in lower case, with or without a prefix,
    // and its tag must be closed: <svgx/> and a bare <svg both fail.
    const ProbeCase cases[] = {
        {early.c_str(), true},
        {late.c_str(), false},
        {"<svg/>", true},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\"></svg>", true},
        {"\xEF\xBB\xBF  \r\n<svg>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- made by hand > --><svg\n>", true},
        {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">\n<svg>", true},
        {"<!DOCTYPE svg [ <!ENTITY a \"<b>\"> ]><svg>", true},
        {"<?xml-stylesheet href=\"a.css\"?>\t<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>", true},
        {"", false},
        {"svg", false},
        {"hello <svg/>", false},
        {"<svgx/>", false},
        {"<SVG/>", false},
        {"<html><svg/></html>", false},
        {"<svg", false},
        {"<!-- never closed <svg/>", false},
        {"<?xml version=\"1.0\"?>", false},
        {"{\"type\":\"rect\"}", false},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The flag stands for "is SVG" here, in spite of its name.
        EXPECT_EQ(clipboard::looksLikeSvg(c.text), c.editorJson);
    }
}

} // namespace
