#include "speech/child_wait.h"

#include <glib.h>

#include <memory>
#include <utility>

namespace korvi::speech {
namespace {

// Shared by the child watch and the time limit; whichever comes first answers.
struct Wait {
  std::function<void(std::optional<int>)> ended;
  guint limit_source = 0;

  void finish(std::optional<int> status) {
    if (!ended) return;
    auto call = std::exchange(ended, nullptr);
    call(status);
  }
};

using WaitRef = std::shared_ptr<Wait>;

void release(gpointer data) { delete static_cast<WaitRef*>(data); }

}  // namespace

void when_child_ends(pid_t pid, std::optional<std::chrono::milliseconds> limit,
                     std::function<void(std::optional<int>)> ended) {
  auto wait = std::make_shared<Wait>();
  wait->ended = std::move(ended);
  if (limit) {
    wait->limit_source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(limit->count()),
        [](gpointer data) -> gboolean {
          Wait& w = **static_cast<WaitRef*>(data);
          w.limit_source = 0;
          w.finish(std::nullopt);
          return G_SOURCE_REMOVE;
        },
        new WaitRef(wait), release);
  }
  // The watch stays until the child ends, after a time limit too, so that it never lingers
  // as a zombie.
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid, gint status, gpointer data) {
        Wait& w = **static_cast<WaitRef*>(data);
        if (w.limit_source != 0) g_source_remove(std::exchange(w.limit_source, 0));
        w.finish(status);
      },
      new WaitRef(std::move(wait)), release);
}

}  // namespace korvi::speech
