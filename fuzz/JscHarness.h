// A fresh JavaScriptCore context for each input, and the conversions the
// targets compare with.
#pragma once

#include "FuzzCheck.h"
#include "platform/gtk/GObjectPtr.h"

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// A context of its own for one input, on a virtual machine shared by the run
// (a new machine per input would cost more than the input). Every JSCValue
// holds its context, so a context still alive once the input is done means a
// value was leaked: that ends the run.
class InputContext {
public:
    InputContext()
        : context_(jsc_context_new_with_virtual_machine(machine()))
    {
        g_weak_ref_init(&weak_, context_);
    }
    ~InputContext()
    {
        jsc_context_clear_exception(context_);
        g_object_unref(context_);
        GObject* survivor = static_cast<GObject*>(g_weak_ref_get(&weak_));
        g_weak_ref_clear(&weak_);
        FUZZ_CHECK(survivor == nullptr);
    }
    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;

    JSCContext* get() const { return context_; }

    platform::gtk::GObjectPtr<JSCValue> evaluate(std::string_view script) const
    {
        return platform::gtk::adopt(
            jsc_context_evaluate(context_, script.data(), static_cast<gssize>(script.size())));
    }

private:
    static JSCVirtualMachine* machine()
    {
        static platform::gtk::GObjectPtr<JSCVirtualMachine> shared = platform::gtk::adopt(jsc_virtual_machine_new());
        return shared.get();
    }

    JSCContext* context_;
    GWeakRef weak_;
};

// The UTF-8 bytes of a string value, NUL characters included.
inline std::string utf8Of(JSCValue* value)
{
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
}

// Whether the bytes are UTF-8 that a text file or the clipboard could carry:
// NUL characters are allowed, which g_utf8_validate does not.
inline bool isUtf8Text(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t nul = text.find('\0');
        const std::string_view piece = text.substr(0, nul);
        if (!g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr))
            return false;
        if (nul == std::string_view::npos)
            break;
        text.remove_prefix(nul + 1);
    }
    return true;
}

} // namespace fuzzing
