// Log lines kept in memory, in order.
#pragma once

#include "platform/Log.h"

#include <string>
#include <vector>

namespace fakes {

class FakeLog final : public platform::Log {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

} // namespace fakes
