// GdkPixbuf under lc::Handle. The traits live here, not with the library's
// handles, so that only the tools depend on gdk-pixbuf.
#pragma once

#include "tools_interface/handle.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace lc {

template <> struct HandleTraits<GdkPixbuf> {
    static void release(GdkPixbuf *p) { g_object_unref(p); }
};

using Pixbuf = Handle<GdkPixbuf>;

} // namespace lc
