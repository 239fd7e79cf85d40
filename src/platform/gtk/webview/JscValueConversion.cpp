// JavaScriptCore values to Values.
#include "platform/gtk/webview/JscValueConversion.h"

#include "platform/gtk/GObjectPtr.h"

namespace platform::gtk {

namespace {

// JavaScriptCore's own conversion to UTF-8 stops at an unpaired UTF-16
// surrogate, so a posted "ab\ud83dcd" would arrive as "ab". Strings are made
// well-formed first, in the engine, the way the web platform's encoders do it:
// every unpaired surrogate becomes U+FFFD. An 8-bit string (a data URL) holds
// no surrogate and comes back as it is.
constexpr const char* kWellFormedScript =
    "(s) => typeof s.toWellFormed === 'function' ? s.toWellFormed()"
    " : s.replace(/[\\uD800-\\uDBFF](?![\\uDC00-\\uDFFF])|(?<![\\uD800-\\uDBFF])[\\uDC00-\\uDFFF]/g, '\\uFFFD')";

// Property names come out of the engine the same way; a name that is not
// well-formed would arrive cut short (and could then pass for another), so an
// object with one is refused as a whole.
constexpr const char* kWellFormedNamesScript =
    "(o) => { for (const k in o) if (typeof k.isWellFormed === 'function' ? !k.isWellFormed()"
    " : /[\\uD800-\\uDFFF]/.test(k)) return false; return true; }";

// A long string is taken out of the engine in slices of this many UTF-16
// units, each converted and appended in place: converting it whole would hold
// the engine's UTF-8 copy and ours side by side, two copies of a data URL of
// tens of megabytes. A slice never ends between the two halves of a pair.
constexpr int kSliceUnits = 1 << 20;
constexpr const char* kSlicesScript =
    "(s, n) => { if (s.length <= n) return null; const out = [];"
    " for (let i = 0; i < s.length;) { let e = Math.min(s.length, i + n);"
    " const c = s.charCodeAt(e - 1); if (e < s.length && c >= 0xD800 && c <= 0xDBFF) e--;"
    " out.push(s.slice(i, e)); i = e; } return out; }";

void appendBytes(std::string& out, JSCValue* string)
{
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(string);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (data)
        out.append(data, size);
}

class Converter {
public:
    explicit Converter(const ConversionLimits& limits) : limits_(limits) {}

    bool failed() const { return failed_; }

    Value convert(JSCValue* value, int depth)
    {
        if (++nodes_ > limits_.maxNodes || depth > limits_.maxDepth)
            return fail();
        if (jsc_value_is_string(value))
            return convertString(value);
        if (jsc_value_is_number(value))
            return Value(jsc_value_to_double(value));
        if (jsc_value_is_boolean(value))
            return Value(jsc_value_to_boolean(value) ? 1.0 : 0.0);
        if (jsc_value_is_array_buffer(value) || jsc_value_is_typed_array(value))
            return fail();
        if (jsc_value_is_array(value))
            return convertList(value, depth);
        if (jsc_value_is_object(value))
            return convertDict(value, depth);
        return Value(nullptr);
    }

private:
    // A helper function of the value's own context, made once per conversion.
    JSCValue* helper(JSCValue* value, GObjectPtr<JSCValue>& slot, const char* script)
    {
        if (!slot) {
            JSCContext* context = jsc_value_get_context(value);
            slot = adopt(jsc_context_evaluate(context, script, -1));
            jsc_context_clear_exception(context);
        }
        return slot && jsc_value_is_function(slot.get()) ? slot.get() : nullptr;
    }

    Value convertString(JSCValue* value)
    {
        GObjectPtr<JSCValue> wellFormed;
        if (JSCValue* function = helper(value, wellFormed_, kWellFormedScript))
            wellFormed = adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE));
        if (!wellFormed || !jsc_value_is_string(wellFormed.get()))
            return fail();
        // As bytes: a string may hold NUL characters.
        std::string text;
        GObjectPtr<JSCValue> slices;
        if (JSCValue* function = helper(value, slices_, kSlicesScript))
            slices = adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, wellFormed.get(), G_TYPE_INT, kSliceUnits,
                                                   G_TYPE_NONE));
        if (!slices || !jsc_value_is_array(slices.get())) {
            appendBytes(text, wellFormed.get());
            return Value(std::move(text));
        }
        GObjectPtr<JSCValue> countValue = adopt(jsc_value_object_get_property(slices.get(), "length"));
        const auto count = static_cast<guint>(jsc_value_to_int32(countValue.get()));
        // Exact for ASCII (a data URL); other text grows as it needs.
        text.reserve(static_cast<std::size_t>(count) * kSliceUnits);
        for (guint i = 0; i < count; ++i) {
            GObjectPtr<JSCValue> slice = adopt(jsc_value_object_get_property_at_index(slices.get(), i));
            if (!jsc_value_is_string(slice.get()))
                return fail();
            appendBytes(text, slice.get());
        }
        return Value(std::move(text));
    }

    bool hasWellFormedNames(JSCValue* object)
    {
        JSCValue* function = helper(object, wellFormedNames_, kWellFormedNamesScript);
        if (!function)
            return false;
        GObjectPtr<JSCValue> answer = adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, object, G_TYPE_NONE));
        jsc_context_clear_exception(jsc_value_get_context(object));
        return answer && jsc_value_is_boolean(answer.get()) && jsc_value_to_boolean(answer.get());
    }

    Value fail()
    {
        failed_ = true;
        return Value(nullptr);
    }

    Value convertList(JSCValue* array, int depth)
    {
        GObjectPtr<JSCValue> lengthValue = adopt(jsc_value_object_get_property(array, "length"));
        double length = jsc_value_to_double(lengthValue.get());
        if (!(length >= 0) || length > static_cast<double>(limits_.maxNodes - nodes_))
            return fail();
        ValueList list;
        list.reserve(static_cast<std::size_t>(length));
        for (guint i = 0; i < static_cast<guint>(length) && !failed_; ++i) {
            GObjectPtr<JSCValue> element = adopt(jsc_value_object_get_property_at_index(array, i));
            list.push_back(convert(element.get(), depth + 1));
        }
        return failed_ ? Value(nullptr) : Value(std::move(list));
    }

    Value convertDict(JSCValue* object, int depth)
    {
        if (!hasWellFormedNames(object))
            return fail();
        g_auto(GStrv) names = jsc_value_object_enumerate_properties(object);
        ValueDict dict;
        for (char** name = names; name && *name && !failed_; ++name) {
            GObjectPtr<JSCValue> member = adopt(jsc_value_object_get_property(object, *name));
            dict.emplace(*name, convert(member.get(), depth + 1));
        }
        return failed_ ? Value(nullptr) : Value(std::move(dict));
    }

    const ConversionLimits& limits_;
    GObjectPtr<JSCValue> wellFormed_;
    GObjectPtr<JSCValue> wellFormedNames_;
    GObjectPtr<JSCValue> slices_;
    std::size_t nodes_ = 0;
    bool failed_ = false;
};

} // namespace

Value valueFromJSC(JSCValue* value, const ConversionLimits& limits)
{
    Converter converter(limits);
    Value converted = converter.convert(value, 0);
    // Returned as it is, not through a conditional expression, which would
    // copy the whole body (a data URL of tens of megabytes) once more.
    if (converter.failed())
        return Value(nullptr);
    return converted;
}

} // namespace platform::gtk
