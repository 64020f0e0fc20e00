// Inside the GMime module: a GObject reference released when its scope
// ends, and a GLib-allocated text freed when its scope ends.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vantaro::helpers {

template <class T>
struct Ref {
  T* p;
  explicit Ref(T* object) : p(object) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p != nullptr) g_object_unref(p);
  }
};

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

}  // namespace vantaro::helpers
