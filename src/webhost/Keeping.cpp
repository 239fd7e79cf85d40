// Taking the page's kept document apart by parts and writing it to its file.
#include "webhost/Keeping.h"

#include "files/OpenFile.h"
#include "files/SaveOutcome.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace webhost {

namespace {

// Accepts one spelling per number: "0" and "17" pass, while "", "007" and "+1" do not. handleRead
// relies on this when it compares the text with std::to_string, and the digit limit of 15 keeps
// std::stoull in range.
bool isCount(std::string_view text, std::size_t maxDigits)
{
    return !text.empty() && text.size() <= maxDigits
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })
        && (text == "0" || text.front() != '0');
}

struct Kind {
    const char* name;
    const char* fileName;
    // Bytes allowed for the whole file, over all of its parts together.
    std::uint64_t limit;
    // How the log names it.
    const char* words;
};

// The pointer leads into a static table, so it stays valid after the call; null means the page
// named something that is not kept.
const Kind* kindOf(std::string_view what)
{
    static const Kind kinds[] = {
        {"document", kKeptDocumentName, kKeptDocumentLimit, "the document"},
        {"file", kKeptFileName, kKeptFileLimit, "the document's file"},
    };
    for (const Kind& kind : kinds) {
        if (what == kind.name)
            return &kind;
    }
    return nullptr;
}

// Bytes per part read back: as the page sends them.
constexpr std::size_t kReadPart = 8 << 20;
// How fast a loaded machine's page puts a document into text, with room to
// spare: a 1 GiB document may take it about 27 s.
constexpr std::uint64_t kBytesPerMillisecond = 40'000;

} // namespace

Keeping::Keeping(platform::Services& services, std::function<void(std::string)> answer)
    : services_(services)
    , answer_(std::move(answer))
{
}

// Callbacks still under way hold their own share of this flag and look at it before they touch the
// object. It is a plain bool, so they must run on the thread that destroys the object.
Keeping::~Keeping() { *alive_ = false; }

std::chrono::milliseconds Keeping::stallAllowance(std::chrono::milliseconds patience) const
{
    // A document of 1 GiB gives 1073741824 / 40000 = 26843 ms, which outlasts a patience of 5000
    // ms; one of 100 MB gives 2500 ms, and the patience holds.
    const auto forSize = std::chrono::milliseconds(static_cast<std::int64_t>(documentBytes_ / kBytesPerMillisecond));
    return std::max(patience, forSize);
}

// extra goes in as it is, so it must be empty or start with a comma and already be valid JSON.
void Keeping::respond(const std::string& what, const std::string& keep, const std::string& status,
                      const std::string& extra)
{
    answer_("{\"what\":" + files::jsonString(what) + ",\"keep\":" + files::jsonString(keep) + ",\"status\":"
            + files::jsonString(status) + extra + "}");
}

// The log gets the full line, the page only the reason.
void Keeping::fail(const std::string& what, const std::string& keep, const std::string& line, const std::string& reason)
{
    services_.log.line(line);
    respond(what, keep, "failed", ",\"error\":" + files::jsonString(reason));
}

// The page reads the parts in order; a part out of order starts nothing.
void Keeping::handleRead(const std::string& what, const char* fileName, std::uint64_t limit, std::string_view index)
{
    // A copy, because index only views the message body and the answer may come after that is
    // gone.
    const std::string readId(index);
    auto reading = readings_.find(what);
    // Once part 0 has been asked for, nextPart is 1, so only "1" goes on and "0" starts over. The
    // test for end() comes first, as there may be no reading to look into.
    if (!isCount(index, 15) || (index != "0" && (reading == readings_.end() || std::to_string(reading->second.nextPart) != index))) {
        services_.log.line("❌ Invalid keep message: read " + readId.substr(0, 20) + " out of order");
        answer_("{\"what\":" + files::jsonString(what) + ",\"read\":" + files::jsonString(readId.substr(0, 20))
                + ",\"status\":\"failed\",\"error\":\"invalid message\"}");
        return;
    }
    if (index == "0")
        reading = readings_.insert_or_assign(what, Reading {}).first;
    const std::uint64_t offset = reading->second.offset;
    // nextPart moves on with the request but offset only with the answer, so the page must wait
    // for each part before it asks for the next.
    ++reading->second.nextPart;
    services_.keptFiles.readPart(fileName, offset, kReadPart, limit,
        [this, alive = alive_, what, readId](platform::Result<std::optional<platform::KeptPart>> result) {
            if (!*alive)
                return;
            const std::string head = "{\"what\":" + files::jsonString(what) + ",\"read\":" + files::jsonString(readId);
            if (const platform::Error* error = std::get_if<platform::Error>(&result)) {
                // With the reading forgotten, the page can only begin again at part 0.
                readings_.erase(what);
                services_.log.line("❌ " + error->description);
                answer_(head + ",\"status\":\"failed\",\"error\":" + files::jsonString(error->reason) + "}");
                return;
            }
            std::optional<platform::KeptPart>& part = std::get<0>(result);
            if (!part) {
                readings_.erase(what);
                answer_(head + ",\"status\":\"absent\"}");
                return;
            }
            // Looked up again rather than captured, since the entry may have been erased while the
            // part was being read.
            if (auto reading = readings_.find(what); reading != readings_.end())
                reading->second.offset = part->next;
            // next is the offset reached so far, so the known size rises with the parts and never
            // falls here.
            if (what == "document")
                documentBytes_ = std::max(documentBytes_, part->next);
            if (part->last)
                readings_.erase(what);
            answer_(head + ",\"status\":\"part\",\"last\":\"" + (part->last ? "true" : "false") + "\",\"data\":"
                    + files::jsonString(part->text) + "}");
        });
}

void Keeping::handleMessage(platform::Value& body)
{
    std::optional<platform::StringDictView> fields = body.asStringDictView();
    // A body that is not a dictionary of strings makes each field missing, which leads to the
    // refusal below.
    auto field = [&](std::string_view key) -> std::optional<std::string_view> {
        if (!fields)
            return std::nullopt;
        auto found = fields->find(key);
        return found == fields->end() ? std::nullopt : std::optional(found->second);
    };
    const std::optional<std::string_view> what = field("what"), keep = field("keep"), part = field("part"),
                                          last = field("last"), data = field("data");
    const Kind* kind = what ? kindOf(*what) : nullptr;
    // A read has exactly these two fields; with more, the message is judged as a part.
    if (const std::optional<std::string_view> read = field("read"); kind && read && fields->size() == 2) {
        handleRead(kind->name, kind->fileName, kind->limit, *read);
        return;
    }
    if (!kind || !keep || !isCount(*keep, 15) || !part || !isCount(*part, 15) || !last
        || (*last != "true" && *last != "false") || !data) {
        services_.log.line("❌ Invalid keep message");
        // A keep that can be named fails, so that the page does not wait on it.
        if (kind && keep && isCount(*keep, 15)) {
            transfers_.erase(kind->name);
            respond(kind->name, std::string(*keep), "failed", ",\"error\":\"invalid message\"");
        }
        return;
    }
    const std::string whatName = kind->name;
    const std::string keepId(*keep);
    const std::uint64_t index = std::stoull(std::string(*part));
    const bool isLast = *last == "true";
    // Measured now, because the text is moved away before the end.
    const std::uint64_t size = data->size();
    // Counted ahead of the order and size checks, so a part they refuse still shows waitForKeep
    // that the page is at work.
    ++progress_;

    auto current = transfers_.find(whatName);
    if (index == 0) {
        // A keep begun anew (the page reloaded meanwhile, or gave up on the
        // earlier one) drops the earlier one's file unfinished.
        if (current != transfers_.end())
            transfers_.erase(current);
        // The earlier transfer is erased first, so its write handle is gone before a new write to
        // the same file begins.
        platform::Result<std::unique_ptr<platform::KeptWrite>> begun = services_.keptFiles.beginWrite(kind->fileName);
        if (const platform::Error* error = std::get_if<platform::Error>(&begun)) {
            fail(whatName, keepId, "❌ Could not keep " + std::string(kind->words) + ": " + error->description,
                 error->reason.empty() ? error->description : error->reason);
            return;
        }
        current = transfers_.emplace(whatName, Transfer {keepId, 0, 0, std::move(std::get<0>(begun))}).first;
    } else if (current == transfers_.end() || current->second.keep != keepId || current->second.nextPart != index) {
        // Only the keep this part belongs to is dropped. If keep 4 is running and a late part of
        // keep 3 arrives, 3 is answered "failed" and 4 goes on.
        if (current != transfers_.end() && current->second.keep == keepId)
            transfers_.erase(current);
        fail(whatName, keepId, "❌ Invalid keep message: part " + std::to_string(index) + " of keep " + keepId
                 + " out of order", "invalid message");
        return;
    }
    Transfer& transfer = current->second;
    // Subtracting cannot wrap, as bytes never exceeds the limit. With 60000 of the 65536 bytes of
    // "file" taken, a part of 5536 still fits and one of 5537 is refused.
    if (size > kind->limit - transfer.bytes) {
        transfers_.erase(current);
        fail(whatName, keepId, "❌ Could not keep " + std::string(kind->words) + ": it is larger than "
                 + files::formatSizeLimit(kind->limit), "it is larger than " + files::formatSizeLimit(kind->limit));
        return;
    }
    transfer.bytes += size;
    ++transfer.nextPart;
    if (whatName == "document")
        documentBytes_ = std::max(documentBytes_, transfer.bytes);
    // The part's text is moved out of the body: a part can be megabytes.
    std::string bytes = std::move(*body.dict()->at("data").string());
    transfer.write->append(std::move(bytes));
    if (!isLast) {
        // This answer is what lets the page send its next part.
        respond(whatName, keepId, "received", ",\"part\":" + files::jsonString(std::to_string(index)));
        return;
    }
    // The handle is taken out first, because erasing the transfer would destroy it and leaves the
    // reference to the transfer dangling.
    std::unique_ptr<platform::KeptWrite> write = std::move(transfer.write);
    if (whatName == "document")
        documentBytes_ = std::max(documentBytes_, transfer.bytes);
    transfers_.erase(current);
    // Keeps inProgress() true between the erased transfer and the end of the write, while a new
    // keep of the same kind may already begin.
    ++finishing_;
    // Once finishing, the write goes on without its handle.
    write->finish([this, alive = alive_, whatName, keepId, words = std::string(kind->words)](
                      std::optional<platform::Error> error) {
        if (!*alive)
            return;
        --finishing_;
        // Counted whether the write succeeded or failed, so a wait sees that the keep has ended.
        ++progress_;
        if (error)
            fail(whatName, keepId, "❌ Could not keep " + words + ": " + error->description,
                 error->reason.empty() ? error->description : error->reason);
        else
            respond(whatName, keepId, "kept");
    });
}

} // namespace webhost
