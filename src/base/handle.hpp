// Owners for GLib resources: one traits specialisation per C type behind a
// single unique_ptr-like template, and one for file descriptors.
#pragma once

#include <dirent.h>
#include <gio/gio.h>
#include <unistd.h>

#include <utility>

namespace lc {

template <typename T> struct HandleTraits;

#define LC_HANDLE_TRAITS(Type, release_fn)                                                                             \
    template <> struct HandleTraits<Type> {                                                                            \
        static void release(Type *p) { release_fn(p); }                                                                \
    }

LC_HANDLE_TRAITS(GError, g_error_free);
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
LC_HANDLE_TRAITS(GAsyncResult, g_object_unref);
LC_HANDLE_TRAITS(char, g_free);
LC_HANDLE_TRAITS(char *, g_strfreev);
LC_HANDLE_TRAITS(double, g_free);
LC_HANDLE_TRAITS(GPtrArray, g_ptr_array_unref);
LC_HANDLE_TRAITS(GBytes, g_bytes_unref);
LC_HANDLE_TRAITS(GOptionContext, g_option_context_free);
LC_HANDLE_TRAITS(GDir, g_dir_close);
LC_HANDLE_TRAITS(DIR, closedir);

#undef LC_HANDLE_TRAITS

// A value that never changes may be held by several owners: a copy of its
// handle takes a reference of its own.
template <> struct HandleTraits<GVariant> {
    static void release(GVariant *p) { g_variant_unref(p); }
    static GVariant *share(GVariant *p) { return g_variant_ref(p); }
};

template <typename T>
concept Shareable = requires(T *p) {
    HandleTraits<T>::share(p);
};

// A key file is shared by the copies of the library's state, which only
// the writer changes in place, on the state itself (see state.hpp).
template <> struct HandleTraits<GKeyFile> {
    static void release(GKeyFile *p) { g_key_file_unref(p); }
    static GKeyFile *share(GKeyFile *p) { return g_key_file_ref(p); }
};

// Owns one reference (or allocation) of T; releases it on destruction.
// Destruction and reset accept an empty handle. Move-only, unless T is
// Shareable.
template <typename T> class Handle {
  public:
    constexpr Handle() noexcept = default;
    explicit Handle(T *p) noexcept : ptr_(p) {}
    Handle(const Handle &other) noexcept requires Shareable<T>
        : ptr_(other.ptr_ ? HandleTraits<T>::share(other.ptr_) : nullptr) {}
    Handle &operator=(const Handle &other) noexcept requires Shareable<T> {
        reset(other.ptr_ ? HandleTraits<T>::share(other.ptr_) : nullptr);
        return *this;
    }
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

template <typename T> Handle<T> ref_object(T *obj) { return Handle<T>(static_cast<T *>(g_object_ref(obj))); }

using Error = Handle<GError>;
using String = Handle<char>;

// Owns a file descriptor (-1 for none) and closes it on destruction. An
// int is no pointer, so it has a class of its own beside Handle.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    void reset(int fd = -1) noexcept {
        const int old = std::exchange(fd_, fd);
        if (old >= 0)
            close(old);
    }

  private:
    int fd_;
};

} // namespace lc
