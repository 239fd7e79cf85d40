// A script value posted by the page, converted once into plain C++ data.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class Value;
using ValueList = std::vector<Value>;
using ValueDict = std::map<std::string, Value>;
using StringDict = std::map<std::string, std::string>;
// Keys and values that refer into a Value, so a large body is not copied.
using StringDictView = std::map<std::string_view, std::string_view>;

// Null, number (booleans arrive as numbers), string, list, or dictionary with
// string keys: the shapes a message body can take once it leaves the page.
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(double number) : storage_(number) {}
    Value(int number) : storage_(static_cast<double>(number)) {}
    Value(std::string text) : storage_(std::move(text)) {}
    Value(const char* text) : storage_(std::string(text)) {}
    Value(ValueList list) : storage_(std::move(list)) {}
    Value(ValueDict dict) : storage_(std::move(dict)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    const double* number() const { return std::get_if<double>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    // For a handler that owns the body and takes a large string out of it.
    std::string* string() { return std::get_if<std::string>(&storage_); }
    const ValueList* list() const { return std::get_if<ValueList>(&storage_); }
    const ValueDict* dict() const { return std::get_if<ValueDict>(&storage_); }
    ValueDict* dict() { return std::get_if<ValueDict>(&storage_); }

    // The body as a dictionary whose every value is a string; nothing if it
    // is not a dictionary or any value is of another kind.
    std::optional<StringDict> asStringDict() const;
    // The same check without copies: the view is valid while this Value lives.
    std::optional<StringDictView> asStringDictView() const;

    // The body as a list whose every element converts with asStringDict.
    std::optional<std::vector<StringDict>> asStringDictList() const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, double, std::string, ValueList, ValueDict> storage_;
};

} // namespace platform
