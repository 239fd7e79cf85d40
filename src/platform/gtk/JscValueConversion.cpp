// JavaScriptCore values to Values.
#include "platform/gtk/JscValueConversion.h"

#include "platform/gtk/GObjectPtr.h"


namespace platform::gtk {

namespace {

// Walks a JavaScript value depth first and builds a matching tree of Values, within a node limit
// and a depth limit. The node count and the failure flag are shared by the whole recursion, so one
// failure at any depth stops the loops above it and the entire result is dropped for a null.
class Converter {
public:
    explicit Converter(const ConversionLimits& limits) : limits_(limits) {}

    bool failed() const { return failed_; }

    Value convert(JSCValue* value, int depth)
    {
        // The root has depth 0, so a maxDepth of 2 admits two levels below it. An object that
        // contains itself also ends here.
        if (++nodes_ > limits_.maxNodes || depth > limits_.maxDepth)
            return fail();
        if (jsc_value_is_string(value)) {
            // As bytes: a string may hold NUL characters.
            g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
            gsize size = 0;
            const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            return Value(std::string(data ? data : "", size));
        }
        if (jsc_value_is_number(value))
            return Value(jsc_value_to_double(value));
        if (jsc_value_is_boolean(value))
            return Value(jsc_value_to_boolean(value) ? 1.0 : 0.0);
        // Tested before the object branch, which would otherwise take binary data as a dictionary.
        if (jsc_value_is_array_buffer(value) || jsc_value_is_typed_array(value))
            return fail();
        if (jsc_value_is_array(value))
            return convertList(value, depth);
        if (jsc_value_is_object(value))
            return convertDict(value, depth);
        // Null and undefined arrive here and convert without counting as a failure.
        return Value(nullptr);
    }

private:
    Value fail()
    {
        failed_ = true;
        return Value(nullptr);
    }

    Value convertList(JSCValue* array, int depth)
    {
        GObjectPtr<JSCValue> lengthValue = adopt(jsc_value_object_get_property(array, "length"));
        double length = jsc_value_to_double(lengthValue.get());
        // Checked before the reserve, so a huge length allocates nothing; the negated test also
        // catches NaN. With maxNodes 10 and 4 nodes counted, length 6 passes and 7 fails.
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
        g_auto(GStrv) names = jsc_value_object_enumerate_properties(object);
        ValueDict dict;
        // A null name list gives an empty dictionary.
        for (char** name = names; name && *name && !failed_; ++name) {
            GObjectPtr<JSCValue> member = adopt(jsc_value_object_get_property(object, *name));
            dict.emplace(*name, convert(member.get(), depth + 1));
        }
        return failed_ ? Value(nullptr) : Value(std::move(dict));
    }

    const ConversionLimits& limits_;
    std::size_t nodes_ = 0;
    bool failed_ = false;
};

} // namespace

Value valueFromJSC(JSCValue* value, const ConversionLimits& limits)
{
    Converter converter(limits);
    Value converted = converter.convert(value, 0);
    // Callers get the same null for a failure as for a JavaScript null.
    return converter.failed() ? Value(nullptr) : converted;
}

} // namespace platform::gtk
