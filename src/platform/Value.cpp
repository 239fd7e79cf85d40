// Conversions of a posted value into the shapes the handlers accept.
#include "platform/Value.h"

namespace platform {

std::optional<StringDict> Value::asStringDict() const
{
    const ValueDict* entries = dict();
    if (!entries)
        return std::nullopt;
    StringDict result;
    for (const auto& [key, value] : *entries) {
        const std::string* text = value.string();
        if (!text)
            return std::nullopt;
        result.emplace_hint(result.end(), key, *text);
    }
    return result;
}

std::optional<StringDictView> Value::asStringDictView() const
{
    const ValueDict* entries = dict();
    if (!entries)
        return std::nullopt;
    StringDictView result;
    for (const auto& [key, value] : *entries) {
        const std::string* text = value.string();
        if (!text)
            return std::nullopt;
        result.emplace_hint(result.end(), key, *text);
    }
    return result;
}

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
