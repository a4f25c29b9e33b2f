#pragma once
// The GUI run time: application life cycle, the main window loaded from its stored form,
// handlers bound by name, exit routines and worker threads. No Qt type appears here.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace runtime {

using Routine = void (*)();

// The process's entry: keeps argc/argv for initialise() and calls `start` on this thread,
// which becomes the GUI thread. Returns the start routine's result.
int application_main(int argc, char** argv, int (*start)());

// Sets the run time up: the application object, the program's folder as current directory.
void initialise();

// Handlers are bound to the form's events by the names the form holds.
void register_handler(std::string_view name, Routine handler);

// Each routine once, in the order registered, on the GUI thread after the message loop ends.
void add_exit_routine(Routine routine);

// Loads the stored main window form, binds its events and shows it; its created event runs
// before this returns. False when the form cannot be loaded.
bool load_main_window();

// Dispatches events until the main window is destroyed, then ends the requests of the worker
// threads and waits for those threads (still serving their control calls), and runs the exit
// routines. Returns 0.
int run_message_loop();

// Starts `routine` on a new thread that the run time tracks; the caller keeps no handle.
void start_thread(Routine routine);

// Waits until every thread started by start_thread has ended, serving the GUI thread's events
// meanwhile when called there; there it also carries out the ended threads' last writes to the
// controls before returning.
void wait_for_threads();

// While one lives on a thread, the control operations that the thread calls take effect only
// if `condition` holds on the GUI thread when each one is carried out there; otherwise a write
// does nothing and a read gives the empty value (append_row -1). A worker that a later click has
// made stale writes nothing after that click, not even what it posted just before it.
class CallsOnlyWhile {
 public:
  explicit CallsOnlyWhile(std::function<bool()> condition);
  ~CallsOnlyWhile();
  CallsOnlyWhile(const CallsOnlyWhile&) = delete;
  CallsOnlyWhile& operator=(const CallsOnlyWhile&) = delete;

 private:
  std::shared_ptr<const std::function<bool()>> outer_;
};

// The folder that holds the program file, without a trailing "/".
std::string program_folder();

}  // namespace runtime
