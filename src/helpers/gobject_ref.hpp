// Inside the GMime module: a GObject reference released when its scope ends.
#pragma once

#include <glib-object.h>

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

}  // namespace vantaro::helpers
