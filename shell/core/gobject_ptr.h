// Owning references to GObjects: adopt() takes over a reference the caller already holds,
// retain() adds one. Release happens in the destructor, so no error path unrefs by hand.
#pragma once

#include <glib-object.h>

#include <utility>

namespace webshell {

// Copy-and-swap: the one assignment operator, taking its argument by value, serves for both
// copy and move assignment.
template <class T>
class GObjectPtr {  // NOLINT(cppcoreguidelines-special-member-functions)
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace webshell
