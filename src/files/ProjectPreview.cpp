// The preview picture a project carries near its start.
#include "files/ProjectPreview.h"

#include "files/DataUrl.h"

#include <optional>

namespace files {

namespace {

// Pulls the preview picture out of the first bytes of a project's JSON, without needing the rest
// of the document. findPreview steps a HeadScanner over the top-level keys, remembers the format
// and the preview in whichever order they come, and stops at the earliest point where an answer is
// possible. A preview that was found goes through decodePreview, which checks length, prefix,
// base64 and the PNG header in turn. The scanner has one position that moves forward, so its calls
// have to follow the order of the JSON text.
constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
// Stays 1024 bytes under kHeadLimit, so that a head of that size has room for the keys and quotes
// around the text.
constexpr std::size_t kMaxPreviewText = kHeadLimit - 1024;
// skipValue calls itself once per nested level; without this bound, a long run of "[" could
// exhaust the stack.
constexpr int kMaxDepth = 64;

// A scanner over the first bytes of a JSON document. Written by hand rather
// than with a JSON library: those want the whole document, and a project can
// be a gigabyte while its preview sits in its first kilobytes. It reads only
// the top-level object's keys and skips every other value; running out of
// bytes is an answer of its own (end()).
class HeadScanner {
public:
    explicit HeadScanner(std::string_view text) : text_(text) {}

    bool end() const { return pos_ >= text_.size(); }

    void skipSpace()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r'))
            ++pos_;
    }

    // Consumes c only on a match. White space before it is skipped either way, so a failed take
    // can be followed by a try for another character.
    bool take(char c)
    {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Leaves the character unread. At the end of the bytes it gives NUL, which starts no JSON
    // value.
    char peek()
    {
        skipSpace();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    void skipBom()
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
    }

    // A string's decoded text (escapes resolved, \u outside ASCII as '?', which
    // no key we look for holds), or nothing when it is cut short or malformed.
    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return out;
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= text_.size())
                return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
            case '"': case '\\': case '/': out.push_back(e); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                if (pos_ + 4 > text_.size())
                    return std::nullopt;
                unsigned value = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = text_[pos_++];
                    value <<= 4;
                    if (h >= '0' && h <= '9')
                        value |= static_cast<unsigned>(h - '0');
                    else if (h >= 'a' && h <= 'f')
                        value |= static_cast<unsigned>(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F')
                        value |= static_cast<unsigned>(h - 'A' + 10);
                    else
                        return std::nullopt;
                }
                out.push_back(value < 0x80 ? static_cast<char>(value) : '?');
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Skips one value of any kind; false when it is cut short or malformed.
    bool skipValue(int depth = 0)
    {
        if (depth > kMaxDepth)
            return false;
        const char c = peek();
        if (c == '"')
            return string().has_value();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            // An empty container is settled here, because the loop below insists on a member each
            // time round, which also makes "[1,]" malformed.
            if (take(close))
                return true;
            do {
                if (c == '{' && (!string() || !take(':')))
                    return false;
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take(close);
        }
        // Numbers, true, false and null are passed over as a run of allowed characters; their
        // spelling is not checked.
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char d = text_[pos_];
            if (!((d >= '0' && d <= '9') || (d >= 'a' && d <= 'z') || d == '-' || d == '+' || d == '.' || d == 'E'))
                break;
            ++pos_;
        }
        // A run that touches the end of the bytes may be cut, as "12" from "1234", so it counts as
        // incomplete. An empty run means the character starts no value.
        return pos_ > start && pos_ < text_.size();
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

Preview broken(std::string why) { return {.outcome = Preview::Outcome::Broken, .png = {}, .why = std::move(why)}; }

Preview decodePreview(const std::string& dataUrl)
{
    // Checked before decoding, so that an oversized text costs no decoding work.
    if (dataUrl.size() > kMaxPreviewText)
        return broken("the preview is too large");
    if (dataUrl.compare(0, kPngDataUrl.size(), kPngDataUrl) != 0)
        return broken("the preview is not a PNG data URL");
    auto bytes = files::decodeDataURL(dataUrl);
    if (!bytes)
        return broken("the preview's base64 text does not decode");
    const auto size = pngSize(*bytes);
    if (!size)
        return broken("the preview is not a PNG picture");
    // These sizes are what the header claims; the pixel data is not decoded here.
    if (size->width == 0 || size->height == 0 || size->width > kMaxPreviewSide || size->height > kMaxPreviewSide)
        return broken("the preview's size (" + std::to_string(size->width) + "×" + std::to_string(size->height) +
                      ") is out of bounds");
    return {.outcome = Preview::Outcome::Found, .png = std::move(*bytes), .why = {}};
}

} // namespace

std::optional<PngSize> pngSize(const platform::Bytes& png)
{
    // The signature, then the IHDR chunk (length 13) with width and height.
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // 16 bytes of fixed start, then four each for width and height; this check keeps the reads at
    // 16 to 23 in range.
    if (png.size() < 24)
        return std::nullopt;
    for (std::size_t i = 0; i < sizeof kSignature; ++i)
        if (png[i] != kSignature[i])
            return std::nullopt;
    // Big-endian, widened before the shift so that a high first byte cannot overflow a signed int.
    // Bytes 0, 0, 1, 0 give 256.
    const auto word = [&](std::size_t at) {
        return (std::uint32_t {png[at]} << 24) | (std::uint32_t {png[at + 1]} << 16) |
               (std::uint32_t {png[at + 2]} << 8) | std::uint32_t {png[at + 3]};
    };
    return PngSize {word(16), word(20)};
}

Preview findPreview(std::string_view head)
{
    HeadScanner scan(head);
    scan.skipBom();
    if (!scan.take('{'))
        return {.outcome = Preview::Outcome::NotProject, .png = {}, .why = "it is not a JSON object"};
    bool isProject = false;
    std::optional<std::string> preview;
    // Every stop after the opening brace ends here, with whatever was gathered so far. The format
    // is judged first: a preview without it still gives NotProject.
    const auto answer = [&]() -> Preview {
        if (!isProject)
            return {.outcome = Preview::Outcome::NotProject, .png = {}, .why = "it has no \"format\":\"tarnwick-project\""};
        if (!preview)
            return {.outcome = Preview::Outcome::None, .png = {}, .why = "the project has no preview"};
        return decodePreview(*preview);
    };
    if (scan.take('}'))
        return answer();
    do {
        auto key = scan.string();
        if (!key || !scan.take(':'))
            return answer();
        // Nothing from this key on is looked at, so a format or preview written after it does not
        // count.
        if (*key == "pages")
            return answer();
        if (*key == "format" || *key == "preview") {
            if (scan.peek() != '"')
                return *key == "format" ? answer() : broken("the preview is not a string");
            auto value = scan.string();
            // A cut preview is reported as broken only once the format has been seen; before that,
            // nothing shows that this is a project.
            if (!value)
                return *key == "preview" && isProject ? broken("the preview is cut short") : answer();
            if (*key == "format") {
                if (*value != "tarnwick-project")
                    return answer();
                isProject = true;
            } else {
                preview = std::move(value);
            }
            // Stops as soon as both are known, so damage or a cut later in the head cannot spoil
            // the result.
            if (isProject && preview)
                return answer();
        } else if (!scan.skipValue()) {
            // A value cut off by the end of the head is expected in a long project, so the keys
            // already read decide the answer.
            return answer();
        }
    } while (scan.take(','));
    return answer();
}

} // namespace files
