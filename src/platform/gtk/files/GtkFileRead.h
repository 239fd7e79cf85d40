// Bounded whole-file reads, in a worker thread or at once.
#pragma once

#include "platform/Files.h"

#include <sys/stat.h>

namespace platform::gtk {

// See Files::readFile and Files::readFileAndExamine: examine (when given) runs
// in the worker once the file was read. The completion runs on the
// thread-default main context of the caller.
void readFileInWorker(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                      std::function<void(FileRead)> completion,
                      std::function<void(const std::string& contents)> examine = {});

// See Files::readOwnFile: the same read, on this thread.
FileRead readOwnFileNow(const std::filesystem::path& path, std::uint64_t limit);

FileStamp stampOf(const struct stat& status);

} // namespace platform::gtk
