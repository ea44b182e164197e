// A GWeakRef as a value: it never keeps its object alive, and get() hands out a strong
// reference for as long as the caller uses the object, or null once the object is gone.
// In place of g_object_add_weak_pointer / remove_weak_pointer pairs written out by hand.
#pragma once

#include <glib-object.h>

#include "shell/core/gobject_ptr.h"

namespace webshell {

template <class T>
class WeakRef {
 public:
  WeakRef() { g_weak_ref_init(&ref_, nullptr); }
  explicit WeakRef(gpointer object) { g_weak_ref_init(&ref_, object); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef& other) : WeakRef() { set(other.get().get()); }
  WeakRef& operator=(const WeakRef& other) {
    if (this != &other) set(other.get().get());
    return *this;
  }
  WeakRef(WeakRef&& other) noexcept : WeakRef() {
    set(other.get().get());
    other.reset();
  }
  WeakRef& operator=(WeakRef&& other) noexcept {
    if (this != &other) {
      set(other.get().get());
      other.reset();
    }
    return *this;
  }

  // A strong reference, or null once the object has been finalized.
  GObjectPtr<T> get() const {
    return GObjectPtr<T>::adopt(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }
  void set(gpointer object) { g_weak_ref_set(&ref_, object); }
  void reset() { g_weak_ref_set(&ref_, nullptr); }

 private:
  GWeakRef ref_{};
};

}  // namespace webshell
