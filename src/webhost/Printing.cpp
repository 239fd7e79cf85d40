// Printing the document for the page.
#include "webhost/Printing.h"

#include "files/SaveOutcome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace webhost {

namespace {

// Turns the page's print request into a job, and the outcome back into JSON text for the page.
// printJobFromBody refuses a body without a usable sheet count, but gives defaults for a missing
// title or landscape. The other functions work from their arguments alone and share no state with
// it. The limit below counts characters, not bytes.
constexpr std::size_t kMaxTitle = 200;

// Control characters become spaces, as in every name the page hands over; the
// text is cut on a character boundary.
std::string cleanTitle(const std::string& text)
{
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < kMaxTitle; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have 10 as their top two bits, so only the byte that starts a
        // character is counted.
        if ((c & 0xC0) != 0x80)
            ++characters;
        if (characters > kMaxTitle)
            break;
        out.push_back(c < 0x20 || c == 0x7F ? ' ' : text[i]);
    }
    // The loop stops right after the first byte of character 200. If that character has more
    // bytes, its lone lead byte is dropped here and 199 characters remain.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0xC0)
        out.pop_back();
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    return first == std::string::npos ? "Untitled" : out.substr(first, last - first + 1);
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

std::optional<platform::PrintJob> printJobFromBody(const platform::Value& body)
{
    const platform::ValueDict* dict = body.dict();
    if (!dict)
        return std::nullopt;
    platform::PrintJob job;
    const auto sheets = dict->find("sheets");
    if (sheets == dict->end() || !sheets->second.number())
        return std::nullopt;
    const double count = *sheets->second.number();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; 2.5
    // fails the floor test. The cast to int below is then exact.
    if (!(count >= 1 && count <= kMaxPrintSheets) || std::floor(count) != count)
        return std::nullopt;
    job.sheetCount = static_cast<int>(count);
    const auto title = dict->find("title");
    job.title = cleanTitle(title != dict->end() && title->second.string() ? *title->second.string() : std::string());
    const auto landscape = dict->find("landscape");
    job.landscape = landscape != dict->end() && landscape->second.number() && *landscape->second.number() != 0;
    return job;
}

int sheetsInRanges(const std::vector<std::pair<int, int>>& ranges, int sheetCount)
{
    if (ranges.empty())
        return sheetCount;
    // One flag per sheet lets ranges overlap: 0-2 and 2-9 of 4 sheets set flags 0 to 3 and give 4.
    std::vector<bool> taken(static_cast<std::size_t>(std::max(0, sheetCount)), false);
    for (auto [first, last] : ranges) {
        // Clamping both ends keeps the index inside the flags; a range whose last is below its
        // first takes nothing.
        for (int sheet = std::max(0, first); sheet <= std::min(last, sheetCount - 1); ++sheet)
            taken[static_cast<std::size_t>(sheet)] = true;
    }
    return static_cast<int>(std::count(taken.begin(), taken.end(), true));
}

std::string printResultJson(PrintStatus status, int sheets, const std::string& error)
{
    switch (status) {
    case PrintStatus::Printed: return R"({"status":"printed","sheets":)" + std::to_string(sheets) + "}";
    case PrintStatus::Previewed: return R"({"status":"previewed","sheets":)" + std::to_string(sheets) + "}";
    case PrintStatus::Cancelled: return R"({"status":"cancelled"})";
    case PrintStatus::Failed: return R"({"status":"failed","error":)" + files::jsonString(error) + "}";
    }
    return R"({"status":"failed","error":""})";
}

std::string printLayoutJson(const platform::PrintChoice& choice)
{
    return R"({"width":)" + number(choice.printableWidth) + R"(,"height":)" + number(choice.printableHeight) + "}";
}

} // namespace webhost
