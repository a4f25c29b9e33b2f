#pragma once
// Carries work from any thread to the GUI thread. A call made off the GUI thread is posted to
// the GUI thread's event queue; `run` waits for it, `post` does not. Calls from one thread run
// in the order made, waited or not. Once the run time has stopped serving calls (the window is
// gone and the worker threads have ended) a call is not run at all, so a late caller never
// waits on an event loop that will not come back.

#include <functional>
#include <memory>

namespace runtime::gui_thread {

// Marks the calling thread as the GUI thread; the application object must exist.
void adopt_current_thread();
bool is_current();

void start_serving();
// Called on the GUI thread; calls still queued are dropped and their callers released.
void stop_serving();

// A thread's condition: the calls that it makes, waited for or not, run only if the condition
// holds on the GUI thread when their turn comes. Null for none.
using Condition = std::shared_ptr<const std::function<bool()>>;
// Sets the calling thread's condition; returns the one it replaces.
Condition set_thread_condition(Condition condition);

// Runs `work` on the GUI thread, in place when already there. False when it was not run.
bool run(const std::function<void()>& work);

// Runs `work` on the GUI thread without waiting for it, in place when already there.
void post(std::function<void()> work);

// On the GUI thread: runs every call posted so far.
void run_posted();

// Wakes the GUI thread's event loop from any thread.
void wake();

}  // namespace runtime::gui_thread
