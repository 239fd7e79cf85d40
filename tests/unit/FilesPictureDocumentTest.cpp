// The document found in PNG and SVG exports, and everything hostile a
// picture from disk can hold in its place.
#include "PictureFixtures.h"
#include "files/DataUrl.h"
#include "files/PictureDocument.h"

#include <gtest/gtest.h>

namespace {

using files::PictureDocument;
using Status = PictureDocument::Status;
using namespace fixtures;

const std::string kProject = R"({"format":"tarnwick-project","version":2,"name":"Caf\u00e9 ✓","pages":[]})";
// 1,048,576 bytes, the size the refusal texts call 1 MiB. It bounds the document's text after
// inflating, not the picture.
constexpr std::uint64_t kLimit = 1 << 20;

std::string base64(std::string_view bytes)
{
    // The encoder writes into memory the caller provides, so the string gets its full length
    // first.
    std::string out(files::base64EncodedLength(bytes.size()), '\0');
    files::encodeBase64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out.data());
    return out;
}

// Places the given markup inside the root element, ahead of the drawing. An empty string gives a
// plain picture.
std::string svgWith(std::string_view metadata)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">\n"
        + std::string(metadata) + "<rect width=\"10\" height=\"10\" fill=\"#f00\"/></svg>\n";
}

// Prefix and namespace can be varied apart from each other, because the finder has to go by the
// namespace: another prefix bound to it is still found, while another namespace is not.
std::string svgElement(std::string_view prefix, std::string_view content, std::string_view uri = files::kSvgDocumentNamespace)
{
    const std::string p(prefix);
    return "<metadata><" + p + ":project xmlns:" + p + "=\"" + std::string(uri) + "\" compression=\"zlib\">"
        + std::string(content) + "</" + p + ":project></metadata>";
}

TEST(PictureDocument, IsFoundInAPngChunkAndInAnSvgElement)
{
    const std::string wrapped = [] {
        std::string text = base64(zlibCompressed(kProject));
        // Each insertion adds 3 characters, so a step of 17 leaves 14 characters of base64 on each
        // full line after the first, which has 16. Breaks therefore also fall inside groups of
        // four, and decoding has to skip the white space before it groups.
        for (std::size_t at = 16; at < text.size(); at += 17)
            text.insert(at, "\n  ");
        return text;
    }();
    // The '\0' and '\1' given to iTXt are the compression flag, for plain and for zlib text.
    // Literals with a zero byte inside need an explicit length, or the string would end there.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"PNG, compressed", pngWithDocument(kProject)},
        {"PNG, uncompressed", png(pngChunk("iTXt", iTXt("tarnwick-project", '\0', kProject)))},
        {"PNG, after other text chunks", png(pngChunk("tEXt", std::string("Software\0x", 10))
                                             + pngChunk("iTXt", iTXt("Comment", '\0', "hi"))
                                             + pngChunk("iTXt", iTXt("tarnwick-project", '\1', zlibCompressed(kProject))))},
        {"SVG as written", svgWith(svgElement("tarnwick", base64(zlibCompressed(kProject))))},
        {"SVG re-saved by another tool: other prefix, wrapped lines",
         svgWith(svgElement("tw", wrapped))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDocument found = files::findPictureDocument(c.bytes, kLimit);
        EXPECT_EQ(found.status, Status::Found) << found.reason;
        EXPECT_EQ(found.text, kProject);
    }
}

TEST(PictureDocument, APictureWithoutOneCarriesNone)
{
    // The keyword must match in full, so "tarnwick-projects" does not count. The truncated PNG
    // keeps 33 bytes, the 8 of the signature and the 25 of the header chunk, and then a chunk that
    // claims 1000 bytes but has far fewer.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain PNG", png()},
        {"PNG with another keyword", png(pngChunk("iTXt", iTXt("tarnwick-projects", '\0', kProject)))},
        {"the chunk after IEND", png() + pngChunk("iTXt", iTXt("tarnwick-project", '\0', kProject))},
        // A length that runs past the end: the walk stops, the picture stays a picture.
        {"truncated PNG", png().substr(0, 33) + bigEndian(1000) + "iTXt" + iTXt("tarnwick-project", '\0', kProject)},
        {"only the signature", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"plain SVG", svgWith("")},
        {"SVG with other metadata", svgWith("<metadata><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></metadata>")},
        {"SVG naming the namespace in text only", svgWith(std::string("<desc>see ") + std::string(files::kSvgDocumentNamespace) + "</desc>")},
        {"SVG element of another namespace", svgWith(svgElement("x", base64(zlibCompressed(kProject)), "https://example.com/project"))},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDocument found = files::findPictureDocument(c.bytes, kLimit);
        // None and not Refused: a picture that merely has no document must not be reported as a
        // damaged one.
        EXPECT_EQ(found.status, Status::None) << found.reason;
        EXPECT_EQ(found.text, "");
    }
}

TEST(PictureDocument, AHostileOneIsRefusedWithItsReason)
{
    // Inflates to 4 MiB from a few kilobytes: past the 1 MiB limit.
    const std::string bomb = zlibCompressed(std::string(4 << 20, '{'));
    // Spaces are valid UTF-8, so nothing but the size can decide about this one.
    const std::string atLimit = zlibCompressed(std::string(kLimit, ' '));
    const std::string compressed = zlibCompressed(kProject);
    const std::string damaged = "the Tarnwick document it carries is damaged";
    const std::string tooLarge = "the Tarnwick document it carries is larger than the 1 MiB a project may be";
    const std::string notUtf8 = "the Tarnwick document it carries is not UTF-8 text";
    // Once the chunk or element is recognised, a fault in it gives Refused, even for an empty SVG
    // element. The truncated stream loses 6 bytes, the 4 of the zlib checksum and 2 before it,
    // while its chunk stays whole, so only inflating can notice. The chunk cut short has 18 bytes:
    // 16 of keyword, the zero byte and the flag.
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"PNG bomb", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', bomb))), tooLarge},
        {"SVG bomb", svgWith(svgElement("tarnwick", base64(bomb))), tooLarge},
        {"one byte past the limit", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', zlibCompressed(std::string(kLimit + 1, ' '))))), tooLarge},
        {"uncompressed past the limit", png(pngChunk("iTXt", iTXt("tarnwick-project", '\0', std::string(kLimit + 1, ' ')))), tooLarge},
        {"damaged CRC", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', compressed), 1)), damaged},
        {"truncated stream", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', compressed.substr(0, compressed.size() - 6)))), damaged},
        {"bytes after the stream", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', compressed + "junk"))), damaged},
        {"not zlib at all", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', kProject))), damaged},
        {"unknown compression method", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', compressed, 8))), damaged},
        {"chunk cut after the keyword", png(pngChunk("iTXt", std::string("tarnwick-project\0\1", 18))), damaged},
        {"not UTF-8", png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', zlibCompressed("{\"name\":\"Caf\xe9\"}")))), notUtf8},
        {"a lone surrogate", png(pngChunk("iTXt", iTXt("tarnwick-project", '\0', "\xed\xa0\x80"))), notUtf8},
        {"SVG base64 that is not", svgWith(svgElement("tarnwick", "not*base64")), damaged},
        {"SVG empty element", svgWith("<metadata><tarnwick:project xmlns:tarnwick=\"https://tarnwick.com/ns/project\"/></metadata>"), damaged},
        {"SVG element never closed", svgWith("<metadata><tarnwick:project xmlns:tarnwick=\"https://tarnwick.com/ns/project\">eJw"), damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDocument found = files::findPictureDocument(c.bytes, kLimit);
        EXPECT_EQ(found.status, Status::Refused);
        EXPECT_EQ(found.reason, c.reason);
        // Nothing that was inflated before the fault showed may be handed out.
        EXPECT_EQ(found.text, "");
    }
    // Exactly at the limit is still a document (the page then judges its text).
    const PictureDocument full = files::findPictureDocument(png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', atLimit))), kLimit);
    EXPECT_EQ(full.status, Status::Found);
    EXPECT_EQ(full.text.size(), kLimit);
}

TEST(Utf8, AcceptsWellFormedTextOnly)
{
    // The refused ones are, in order: a sequence cut short, two overlong forms of "/", a
    // surrogate, a code point just above U+10FFFF, a byte that UTF-8 does not use, and a
    // continuation byte with nothing before it. A zero byte inside the text is allowed.
    const std::pair<std::string, bool> cases[] = {
        {"", true}, {std::string("a\0b", 3), true}, {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", true},
        {"\xc3", false}, {"\xc0\xaf", false}, {"\xe0\x80\xaf", false}, {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false}, {"\xff", false}, {"\x80", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(files::isUtf8(text), valid) << ::testing::PrintToString(text);
}

} // namespace
