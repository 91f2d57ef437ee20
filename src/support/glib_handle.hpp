// Move-only owners for GLib resources: one traits specialisation per C type
// behind a single unique_ptr-like template.
#pragma once

#include <gio/gio.h>

#include <utility>

namespace lc {

template <typename T> struct HandleTraits;

#define LC_HANDLE_TRAITS(Type, release_fn)                                                         \
    template <> struct HandleTraits<Type> {                                                        \
        static void release(Type *p) { release_fn(p); }                                            \
    }

LC_HANDLE_TRAITS(GKeyFile, g_key_file_unref);
LC_HANDLE_TRAITS(GError, g_error_free);
LC_HANDLE_TRAITS(GVariant, g_variant_unref);
LC_HANDLE_TRAITS(GVariantIter, g_variant_iter_free);
LC_HANDLE_TRAITS(GVariantType, g_variant_type_free);
LC_HANDLE_TRAITS(GMainContext, g_main_context_unref);
LC_HANDLE_TRAITS(GMainLoop, g_main_loop_unref);
LC_HANDLE_TRAITS(GDBusConnection, g_object_unref);
LC_HANDLE_TRAITS(GDBusProxy, g_object_unref);
LC_HANDLE_TRAITS(GDBusMessage, g_object_unref);
LC_HANDLE_TRAITS(GDBusMethodInvocation, g_object_unref);
LC_HANDLE_TRAITS(GDBusNodeInfo, g_dbus_node_info_unref);
LC_HANDLE_TRAITS(GSource, g_source_unref);
LC_HANDLE_TRAITS(GCancellable, g_object_unref);
LC_HANDLE_TRAITS(char, g_free);
LC_HANDLE_TRAITS(char *, g_strfreev);
LC_HANDLE_TRAITS(double, g_free);
LC_HANDLE_TRAITS(GPtrArray, g_ptr_array_unref);
LC_HANDLE_TRAITS(GBytes, g_bytes_unref);
LC_HANDLE_TRAITS(GOptionContext, g_option_context_free);

#undef LC_HANDLE_TRAITS

// Owns one reference (or allocation) of T; releases it on destruction.
// Destruction and reset accept an empty handle.
template <typename T> class Handle {
  public:
    constexpr Handle() noexcept = default;
    explicit Handle(T *p) noexcept : ptr_(p) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    Handle(Handle &&other) noexcept : ptr_(other.release()) {}
    Handle &operator=(Handle &&other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Handle() { reset(); }

    T *get() const noexcept { return ptr_; }
    T *operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    // Gives up ownership without releasing.
    [[nodiscard]] T *release() noexcept { return std::exchange(ptr_, nullptr); }

    void reset(T *p = nullptr) noexcept {
        T *old = std::exchange(ptr_, p);
        if (old)
            HandleTraits<T>::release(old);
    }

    // For out-parameters such as GError **: releases the current value first.
    T **out() noexcept {
        reset();
        return &ptr_;
    }

  private:
    T *ptr_ = nullptr;
};

// Takes a new reference to an object that is borrowed (or floating).
inline Handle<GVariant> take_variant(GVariant *v) { return Handle<GVariant>(g_variant_ref_sink(v)); }

template <typename T> Handle<T> ref_object(T *obj) {
    return Handle<T>(static_cast<T *>(g_object_ref(obj)));
}

using Error = Handle<GError>;
using String = Handle<char>;

} // namespace lc
