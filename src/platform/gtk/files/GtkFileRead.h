// Bounded whole-file reads in a worker thread.
#pragma once

#include "platform/Files.h"

namespace platform::gtk {

// See Files::readFile. The completion runs on the thread-default main context
// of the caller.
void readFileInWorker(const std::filesystem::path& path, std::uint64_t limit, ReadAs as,
                      std::function<void(FileRead)> completion);

} // namespace platform::gtk
