// Owning handles for GLib's C resources, so that no code calls g_object_unref or g_free by hand.
// A GError is held by `g_autoptr(GError) error = nullptr;` and passed as `&error`.
#pragma once

#include <glib.h>

#include <glib-object.h>
#include <memory>

namespace shell {

struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
struct GVariantUnref {
    void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};

template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;
using GCharPtr = std::unique_ptr<gchar, GFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Takes over a reference that the caller already owns (a "transfer full" return value).
template <class T>
GPtr<T> adopt(T* object) noexcept {
    return GPtr<T>(object);
}

// Adds a reference of our own to an object we were only lent ("transfer none").
template <class T>
GPtr<T> retain(T* object) noexcept {
    return GPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

}  // namespace shell
