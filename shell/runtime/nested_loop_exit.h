// An exit request that reaches the process even while a nested main loop runs (a modal
// dialog's run, the print dialog): quitting the outer loop ends it only once every loop
// above it has returned. Internal to the shell.
#pragma once

#include <memory>

namespace webshell {

struct SharedCore;

// Watches, on the main loop, for an exit request that the outer loop cannot take because a
// nested loop runs above it. Modal dialogs are then answered as if closed, so that their
// loops return and the outer one ends as usual; if a nested loop still runs a moment later,
// the runtime finishes the process from inside it. Any thread; arms one watch at a time.
void watch_exit_request(const std::shared_ptr<SharedCore>& core);

// Answers every visible modal dialog as if its window had been closed. Main thread.
void close_modal_dialogs();

// Ends the process with `code` once what it wrote to its standard streams is out. Nothing
// else runs: no exit handlers and no destructors of static objects, which the engine's
// threads, still running, may be using.
[[noreturn]] void end_process_now(int code);

}  // namespace webshell
