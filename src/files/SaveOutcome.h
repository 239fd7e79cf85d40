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
};

// One JSON object, for example {"kind":"file","status":"saved","name":"plan.json"}.
std::string saveOutcomeJson(const SaveOutcome& outcome);

} // namespace files
