#include <gtest/gtest.h>

#include <gio/gio.h>

#include "shell/core/signal_connection.h"
#include "shell/core/weak_ref.h"

namespace webshell {
namespace {

void count_notify(GObject*, GParamSpec*, gpointer data) { ++*static_cast<int*>(data); }

// GApplication has a writable property to notify on and needs no display.
GObject* new_object() { return G_OBJECT(g_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS)); }

TEST(SignalConnection, DisconnectsWhenItGoes) {
  GObject* object = new_object();
  int calls = 0;
  {
    SignalConnection connection(object, "notify::application-id", G_CALLBACK(count_notify), &calls);
    g_object_set(object, "application-id", "org.example.One", nullptr);
  }
  g_object_set(object, "application-id", "org.example.Two", nullptr);
  EXPECT_EQ(calls, 1);
  g_object_unref(object);
}

TEST(SignalConnection, OutlivingItsInstanceIsHarmless) {
  int calls = 0;
  SignalConnections connections;
  GObject* object = new_object();
  connections.add(object, "notify::application-id", G_CALLBACK(count_notify), &calls);
  g_object_unref(object);
  connections.clear();  // the instance is gone: nothing to disconnect, nothing touched
  SignalConnection moved;
  {
    GObject* other = new_object();
    SignalConnection first(other, "notify::application-id", G_CALLBACK(count_notify), &calls);
    moved = std::move(first);
    g_object_set(other, "application-id", "org.example.Three", nullptr);
    g_object_unref(other);
  }
  EXPECT_EQ(calls, 1);
}

TEST(WeakRef, IsNullOnceTheObjectIsFinalized) {
  GObject* object = new_object();
  WeakRef<GObject> ref(object);
  WeakRef<GObject> copy = ref;
  WeakRef<GObject> moved = std::move(copy);
  EXPECT_EQ(moved.get().get(), object);
  g_object_unref(object);
  EXPECT_FALSE(ref.get());
  EXPECT_FALSE(moved.get());
}

}  // namespace
}  // namespace webshell
