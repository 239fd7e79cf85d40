// Conversion of posted values: whatever the page posts converts in bounded
// time to a Value within the limits or to null as a whole, the same way every
// time, and a value that JSON can carry comes back unchanged.
#include "FuzzCheck.h"
#include "JscHarness.h"
#include "platform/gtk/webview/JscValueConversion.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using platform::Value;

// Equality that holds NaN equal to itself, so a value compares with its copy.
bool same(const Value& a, const Value& b)
{
    if (a.number() && b.number())
        return *a.number() == *b.number() || (std::isnan(*a.number()) && std::isnan(*b.number()));
    if (a.list() && b.list()) {
        if (a.list()->size() != b.list()->size())
            return false;
        for (std::size_t i = 0; i < a.list()->size(); ++i)
            if (!same((*a.list())[i], (*b.list())[i]))
                return false;
        return true;
    }
    if (a.dict() && b.dict()) {
        if (a.dict()->size() != b.dict()->size())
            return false;
        for (auto i = a.dict()->begin(), j = b.dict()->begin(); i != a.dict()->end(); ++i, ++j)
            if (i->first != j->first || !same(i->second, j->second))
                return false;
        return true;
    }
    return a == b;
}

struct Shape {
    std::size_t nodes = 0;
    int depth = 0;
};

Shape measure(const Value& value, int depth = 0)
{
    Shape shape {1, depth};
    auto add = [&](const Value& child) {
        Shape inner = measure(child, depth + 1);
        shape.nodes += inner.nodes;
        shape.depth = std::max(shape.depth, inner.depth);
    };
    if (value.list())
        for (const Value& child : *value.list())
            add(child);
    if (value.dict())
        for (const auto& [key, child] : *value.dict())
            add(child);
    return shape;
}

void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void appendJson(std::string& out, const Value& value)
{
    if (const double* number = value.number()) {
        if (std::isinf(*number)) {
            out += *number > 0 ? "1e999" : "-1e999";
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", *number);
            out += text;
        }
    } else if (const std::string* text = value.string()) {
        appendJsonString(out, *text);
    } else if (const platform::ValueList* list = value.list()) {
        out += '[';
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (i)
                out += ',';
            appendJson(out, (*list)[i]);
        }
        out += ']';
    } else if (const platform::ValueDict* dict = value.dict()) {
        out += '{';
        bool first = true;
        for (const auto& [key, child] : *dict) {
            if (!first)
                out += ',';
            first = false;
            appendJsonString(out, key);
            out += ':';
            appendJson(out, child);
        }
        out += '}';
    } else {
        out += "null";
    }
}

// Values the page can post that JSON cannot write: the input picks the
// expression and the JSON text inside it.
constexpr std::string_view kWrappers[] = {
    "(%)",
    "(o => { o.self = o; return o; })(%)",
    "[%, new Uint8Array(8)]",
    "({body: %, buffer: new ArrayBuffer(4)})",
    "(() => { const a = [%]; a.push(a); return a; })()",
    "({when: new Date(0), map: new Map([[1, 2]]), set: new Set([1]), re: /x/g, body: %})",
    "Object.assign(new Array(5), {3: %})",
    "({get thrown() { throw new Error('getter'); }, body: %})",
    "new Proxy(%, {get() { return [[[]]]; }})",
    "({[Symbol('s')]: 1, fn() {}, big: 10n, nan: NaN, neg: -0, body: %})",
    "new String(%)",
    "Object.create({inherited: 1}, {own: {value: %, enumerable: true}, hidden: {value: 2}})",
};

Value convertScript(const fuzzing::InputContext& page, const std::string& script,
                    const platform::gtk::ConversionLimits& limits)
{
    auto value = page.evaluate(script);
    Value converted = platform::gtk::valueFromJSC(value.get(), limits);
    jsc_context_clear_exception(page.get());
    return converted;
}

void checkWithinLimits(const Value& converted, const Value& unlimited, const platform::gtk::ConversionLimits& limits)
{
    if (converted.isNull())
        return;
    const Shape shape = measure(converted);
    FUZZ_CHECK(shape.nodes <= limits.maxNodes);
    FUZZ_CHECK(shape.depth <= limits.maxDepth);
    // Limits only ever refuse a value as a whole; they never cut it short.
    FUZZ_CHECK(same(converted, unlimited));
}

void check(const fuzzing::InputContext& page, std::uint8_t selector, const std::string& json);

} // namespace

// The first byte picks a wrapper and the limits; the rest is JSON text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return -1;
    const std::uint8_t selector = data[0];
    const std::string json(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!fuzzing::isUtf8Text(json) || json.find('\0') != std::string::npos)
        return -1;

    // The context checks, when it goes, that every JSCValue was given back.
    fuzzing::InputContext page;
    check(page, selector, json);
    return 0;
}

namespace {

void check(const fuzzing::InputContext& page, std::uint8_t selector, const std::string& json)
{
    // JSON text first: JSON.parse, then the conversion and back.
    auto parsed = platform::gtk::adopt(jsc_value_new_from_json(page.get(), json.c_str()));
    jsc_context_clear_exception(page.get());
    if (!parsed || jsc_value_is_undefined(parsed.get()))
        return;
    const Value direct = platform::gtk::valueFromJSC(parsed.get());
    // A string arrives whole: as many UTF-16 units as the page's string has,
    // an unpaired surrogate among them as U+FFFD.
    if (const std::string* text = direct.string()) {
        auto length = platform::gtk::adopt(jsc_value_object_get_property(parsed.get(), "length"));
        FUZZ_CHECK(length && jsc_value_is_number(length.get()));
        std::size_t units = 0;
        for (std::size_t i = 0; i < text->size(); ++i) {
            const auto byte = static_cast<unsigned char>((*text)[i]);
            if ((byte & 0xc0) != 0x80)
                units += byte >= 0xf0 ? 2 : 1;
        }
        FUZZ_CHECK(static_cast<double>(units) == jsc_value_to_double(length.get()));
    }
    std::string again;
    appendJson(again, direct);
    auto reparsed = platform::gtk::adopt(jsc_value_new_from_json(page.get(), again.c_str()));
    FUZZ_CHECK(reparsed);
    FUZZ_CHECK(same(platform::gtk::valueFromJSC(reparsed.get()), direct));

    const platform::gtk::ConversionLimits tight {.maxDepth = 1 + selector % 8, .maxNodes = 1 + (selector >> 3) * 4u};
    checkWithinLimits(platform::gtk::valueFromJSC(parsed.get(), tight), direct, tight);

    // The same JSON inside an expression that makes what JSON cannot.
    const std::string_view wrapper = kWrappers[selector % std::size(kWrappers)];
    std::string script(wrapper.substr(0, wrapper.find('%')));
    script += json;
    script += wrapper.substr(wrapper.find('%') + 1);
    const Value wrapped = convertScript(page, script, {});
    FUZZ_CHECK(same(convertScript(page, script, {}), wrapped));
    checkWithinLimits(convertScript(page, script, tight), wrapped, tight);
}

} // namespace
