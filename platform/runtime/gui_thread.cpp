#include "platform/runtime/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace runtime::gui_thread {
namespace {

enum class CallState { queued, running, finished, dropped };

struct Call {
  const std::function<void()>* work;
  CallState state = CallState::queued;
};

std::mutex mutex;
std::condition_variable call_ended;
bool serving = false;
QThread* gui = nullptr;

void run_queued(const std::shared_ptr<Call>& call) {
  {
    std::lock_guard lock(mutex);
    if (call->state != CallState::queued) return;
    call->state = CallState::running;
  }
  (*call->work)();
  {
    std::lock_guard lock(mutex);
    call->state = CallState::finished;
  }
  call_ended.notify_all();
}

}  // namespace

void adopt_current_thread() { gui = QThread::currentThread(); }

bool is_current() { return gui != nullptr && QThread::currentThread() == gui; }

void start_serving() {
  std::lock_guard lock(mutex);
  serving = true;
}

void stop_serving() {
  {
    std::lock_guard lock(mutex);
    serving = false;
  }
  // A call still queued may be waiting: its caller looks at `serving` again and gives up.
  call_ended.notify_all();
}

bool run(const std::function<void()>& work) {
  if (is_current()) {
    work();
    return true;
  }
  auto call = std::make_shared<Call>(Call{&work});
  std::unique_lock lock(mutex);
  if (!serving) return false;
  // Posted under the lock so that stop_serving cannot slip in between the check and the post.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [call] { run_queued(call); },
                            Qt::QueuedConnection);
  call_ended.wait(lock, [&] {
    return call->state == CallState::finished || (call->state == CallState::queued && !serving);
  });
  if (call->state == CallState::finished) return true;
  call->state = CallState::dropped;
  return false;
}

void wake() {
  if (auto* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, [] {}, Qt::QueuedConnection);
}

}  // namespace runtime::gui_thread
