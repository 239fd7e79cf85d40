// Ownership of GObjects and other GLib-allocated values by std::unique_ptr.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace platform::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns.
template <typename T>
GObjectPtr<T> adopt(T* object) { return GObjectPtr<T>(object); }

// Adds a reference of our own.
template <typename T>
GObjectPtr<T> retain(T* object) { return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

// A GError rendered with its domain and code, the way every failure is logged.
inline std::string describeError(const GError* error)
{
    if (!error)
        return "unknown error";
    return std::string(error->message) + " (" + g_quark_to_string(error->domain) + ", "
        + std::to_string(error->code) + ")";
}

} // namespace platform::gtk
