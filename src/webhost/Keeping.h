// The page's document kept in files of the app's own, so that every document
// the app can open comes back at the next start, however the app ended.
#pragma once

#include "platform/Services.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace webhost {

// A kept document may have grown past the size of the file it came from.
inline constexpr std::uint64_t kKeptDocumentLimit = std::uint64_t {2} << 30;
// What the page keeps beside it: the document's file (a name and a token).
inline constexpr std::uint64_t kKeptFileLimit = std::uint64_t {64} << 10;

// The names of the kept files, by what the page keeps in them.
inline constexpr const char* kKeptDocumentName = "document.json";
inline constexpr const char* kKeptFileName = "document-file.json";

// The page posts what it keeps in parts, each a string dictionary:
// {"what":"document"|"file","keep":"<n>","part":"<i>","last":"true"|"false","data":"…"}.
// Part 0 starts a keep (one not finished before is dropped, its file left as
// it was); each part but the last is answered "received", so the page sends
// the next only then and no more than one part is on its way; the last is
// answered "kept" once the file is replaced on disk, or "failed" with the
// reason. Answers are JSON: {"what":"document","keep":"3","status":"kept"}.
//
// At its start the page reads them back the same way, a part at a time:
// {"what":"document","read":"<i>"} is answered
// {"what":"document","read":"<i>","status":"part","last":"false","data":"…"},
// "absent" when nothing is kept, or "failed" with the reason.
class Keeping {
public:
    Keeping(platform::Services& services, std::function<void(std::string answerJson)> answer);
    ~Keeping();

    // The body comes from the page: anything but a well-formed part is
    // refused with a line, and the keep it belonged to fails.
    void handleMessage(platform::Value& body);

    // A keep is under way: its parts are still coming or its file is being
    // written.
    bool inProgress() const { return !transfers_.empty() || finishing_ > 0; }
    // Grows with every part taken and every keep ended, for a wait that goes
    // on while a large document is still on its way.
    std::uint64_t progress() const { return progress_; }

    // The size of the page's document as far as the app knows it: what it
    // kept or read back last, or what it handed the page since (a project
    // opened replaces it, a picture adds to it).
    void documentReplaced(std::uint64_t bytes) { documentBytes_ = bytes; }
    void documentGrew(std::uint64_t bytes) { documentBytes_ += bytes; }
    // How long the page may go without a word while it keeps its document:
    // the patience, or longer for a large document, which the page takes
    // seconds to put into text before its first part comes.
    std::chrono::milliseconds stallAllowance(std::chrono::milliseconds patience) const;

private:
    void handleRead(const std::string& what, const char* fileName, std::uint64_t limit, std::string_view index);

    struct Reading {
        std::uint64_t nextPart = 0;
        std::uint64_t offset = 0;
    };
    std::map<std::string, Reading> readings_;

    struct Transfer {
        std::string keep;
        std::uint64_t nextPart = 0;
        std::uint64_t bytes = 0;
        std::unique_ptr<platform::KeptWrite> write;
    };

    void fail(const std::string& what, const std::string& keep, const std::string& line, const std::string& reason);
    void respond(const std::string& what, const std::string& keep, const std::string& status,
                 const std::string& extra = {});

    platform::Services& services_;
    std::function<void(std::string)> answer_;
    std::map<std::string, Transfer> transfers_;
    unsigned finishing_ = 0;
    std::uint64_t progress_ = 0;
    std::uint64_t documentBytes_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace webhost
