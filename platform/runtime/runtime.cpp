#include "platform/runtime/runtime.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/inet.h"
#include "platform/runtime/form.h"
#include "platform/runtime/gui_thread.h"
#include "platform/runtime/main_window.h"
#include "platform/runtime/skin.h"

namespace runtime {
namespace {

const QString main_window_form = QStringLiteral(":/form/main_window.ui");

int argument_count = 0;
char** arguments = nullptr;
char program_name[] = "quorvel";
char* default_arguments[] = {program_name, nullptr};

// Deleted when application_main ends. A process that never calls application_main (a test)
// keeps it to the end on purpose: Qt cannot be torn down during static destruction.
QApplication* application = nullptr;

std::map<std::string, Routine, std::less<>> handlers;
std::vector<Routine> exit_routines;
// The window object until run_message_loop deletes it; main_window forgets it as soon as it
// closes.
QPointer<WindowEx> window_object;

struct Threads {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::thread> started;
  int running = 0;
};
Threads threads;
thread_local bool on_tracked_thread = false;

// The window's text: the system's CJK font at the largest size at which every caption of the form
// fits its control on one line. At 12 pixels, the size of the default GUI font the form was drawn
// with, "卡盟地址：" (60 pixels wide) would wrap in its 54-pixel label.
constexpr const char* window_font_family = "WenQuanYi Micro Hei";
constexpr int window_font_pixels = 10;

void use_window_font() {
  QFont font(QString::fromLatin1(window_font_family));
  font.setPixelSize(window_font_pixels);
  QApplication::setFont(font);
}

// Qt's own dialogs and menus (the colour dialogue, the edit boxes' context menus) in Chinese.
void use_chinese_translations() {
  auto* translator = new QTranslator(application);
  if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

Routine handler_named(const QString& name) {
  const auto found = handlers.find(name.toStdString());
  return found == handlers.end() ? nullptr : found->second;
}

void run_handler_of(QWidget* window, const char* event) {
  if (Routine handler = handler_named(window->property(event).toString())) handler();
}

void window_closing(QWidget* window) {
  if (main_window::get() != window) return;
  run_handler_of(window, "destroying_handler");
  main_window::forget();
}

void thread_ended() {
  {
    std::lock_guard lock(threads.mutex);
    --threads.running;
  }
  threads.ended.notify_all();
  gui_thread::wake();
}

int running_threads() {
  std::lock_guard lock(threads.mutex);
  return threads.running;
}

void join_ended_threads() {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(threads.mutex);
    std::swap(ended, threads.started);
  }
  for (std::thread& thread : ended) {
    if (thread.get_id() == std::this_thread::get_id()) {
      std::lock_guard lock(threads.mutex);
      threads.started.push_back(std::move(thread));
      continue;
    }
    thread.join();
  }
}

void run_exit_routines() {
  for (Routine routine : std::exchange(exit_routines, {})) routine();
}

}  // namespace

int application_main(int argc, char** argv, int (*start)()) {
  argument_count = argc;
  arguments = argv;
  const int result = start();
  delete application;
  application = nullptr;
  return result;
}

void initialise() {
  if (application == nullptr) {
    if (arguments == nullptr) {
      argument_count = 1;
      arguments = default_arguments;
    }
    application = new QApplication(argument_count, arguments);
    application->setQuitOnLastWindowClosed(false);
    use_window_font();
    use_chinese_translations();
    gui_thread::adopt_current_thread();
  }
  std::error_code ignored;
  std::filesystem::current_path(program_folder(), ignored);
  platform::com_initialize();
}

void register_handler(std::string_view name, Routine handler) {
  handlers.insert_or_assign(std::string(name), handler);
}

void add_exit_routine(Routine routine) {
  if (std::find(exit_routines.begin(), exit_routines.end(), routine) == exit_routines.end())
    exit_routines.push_back(routine);
}

bool load_main_window() {
  QWidget* loaded = form::load(main_window_form, handler_named);
  auto* window = qobject_cast<WindowEx*>(loaded);
  if (window == nullptr) {
    delete loaded;
    std::fprintf(stderr, "quorvel: cannot load the main window form\n");
    return false;
  }
  window_object = window;
  main_window::open(window);
  gui_thread::start_serving();
  QObject::connect(window, &WindowEx::closing, window, [window] { window_closing(window); });
  run_handler_of(window, "created_handler");
  window->show();
  return true;
}

int run_message_loop() {
  if (main_window::get() != nullptr) {
    QEventLoop loop;
    QObject::connect(window_object.data(), &WindowEx::closing, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop also ends when the application is told to quit: the window closes as by the user.
    if (main_window::get() != nullptr) window_object->close();
  }
  // Deleted here rather than by a deferred delete, which a close outside any event loop (a test
  // clicking the close button) would leave pending.
  delete window_object;
  main_window::forget();
  {
    // Whatever the peers do, the workers' requests end now, so the wait is short.
    const platform::inet::RequestsStopped stopped;
    wait_for_threads();
  }
  gui_thread::stop_serving();
  run_exit_routines();
  platform::com_uninitialize();
  return 0;
}

void start_thread(Routine routine) {
  std::lock_guard lock(threads.mutex);
  ++threads.running;
  try {
    threads.started.emplace_back([routine] {
      on_tracked_thread = true;
      routine();
      thread_ended();
    });
  } catch (const std::system_error&) {
    --threads.running;
  }
}

void wait_for_threads() {
  const int own = on_tracked_thread ? 1 : 0;
  const bool on_gui_thread = gui_thread::is_current();
  if (on_gui_thread) {
    // Serves the workers' control calls meanwhile; input waits until the threads are done.
    while (running_threads() > own)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                      QEventLoop::WaitForMoreEvents);
  } else {
    std::unique_lock lock(threads.mutex);
    threads.ended.wait(lock, [own] { return threads.running <= own; });
  }
  join_ended_threads();
  // An ended thread's last writes may still be queued.
  if (on_gui_thread) gui_thread::run_posted();
}

CallsOnlyWhile::CallsOnlyWhile(std::function<bool()> condition) : outer_(gui_thread::set_thread_condition(nullptr)) {
  gui_thread::set_thread_condition(std::make_shared<const std::function<bool()>>(
      [outer = outer_, condition = std::move(condition)] { return (outer == nullptr || (*outer)()) && condition(); }));
}

CallsOnlyWhile::~CallsOnlyWhile() { gui_thread::set_thread_condition(outer_); }

std::string program_folder() {
  static const std::string folder = [] {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
  }();
  return folder;
}

}  // namespace runtime
