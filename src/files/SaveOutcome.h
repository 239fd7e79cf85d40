// What became of a save or a folder save, as the text the page is told.
#pragma once

#include <string>

namespace files {

enum class SaveKind { File, Batch };
enum class SaveStatus { Saved, Cancelled, Failed };

// Names are base names only: the page learns which file or folder, never
// where on the disk it is.
struct SaveOutcome {
    SaveKind kind = SaveKind::File;
    SaveStatus status = SaveStatus::Cancelled;
    // The file written (or that could not be); empty for a cancelled save.
    std::string name = {};
    // The cause of a failure in words, without any path.
    std::string error = {};
    // A batch: files written of all the entries, and the folder's base name.
    int saved = 0;
    int total = 0;
    std::string folder = {};
    // A batch: how many of the written files replaced files already there.
    int replaced = 0;
    // A file the document now belongs to: the token the page names it by in
    // later saves; empty for any other save.
    std::string file = {};
};

// A JSON string literal of the text, quotes included.
std::string jsonString(const std::string& text);

// One JSON object, for example {"kind":"file","status":"saved","name":"plan.json"}.
std::string saveOutcomeJson(const SaveOutcome& outcome);

// What the page is told of a project file before its text: its base name and
// its token, as {"name":"plan.json","file":"…"}.
std::string documentFileJson(const std::string& name, const std::string& token);

// What the page is told before the text of a file that is not to become the
// document's own (another editor's diagram): its base name alone, as
// {"name":"flow.excalidraw"}.
std::string documentNameJson(const std::string& name);

} // namespace files
