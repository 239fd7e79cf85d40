// Conversions of a posted value into the shapes the handlers accept.
#include "platform/Value.h"

namespace platform {

namespace {

// The entries of a dictionary whose every value is a string, as owned strings
// or as views into it.
template <typename Dict>
std::optional<Dict> stringEntries(const ValueDict* entries)
{
    if (!entries)
        return std::nullopt;
    Dict result;
    for (const auto& [key, value] : *entries) {
        const std::string* text = value.string();
        if (!text)
            return std::nullopt;
        result.emplace_hint(result.end(), key, *text);
    }
    return result;
}

} // namespace

std::optional<StringDict> Value::asStringDict() const { return stringEntries<StringDict>(dict()); }

std::optional<StringDictView> Value::asStringDictView() const { return stringEntries<StringDictView>(dict()); }

std::optional<std::vector<StringDict>> Value::asStringDictList() const
{
    const ValueList* elements = list();
    if (!elements)
        return std::nullopt;
    std::vector<StringDict> result;
    result.reserve(elements->size());
    for (const Value& element : *elements) {
        auto entry = element.asStringDict();
        if (!entry)
            return std::nullopt;
        result.push_back(std::move(*entry));
    }
    return result;
}

} // namespace platform
