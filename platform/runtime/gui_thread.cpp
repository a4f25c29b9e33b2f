#include "platform/runtime/gui_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace runtime::gui_thread {
namespace {

enum class CallState { queued, running, finished, dropped };

struct Call {
  const std::function<void()>* work;
  Condition condition;
  CallState state = CallState::queued;
  bool ran = false;
};

struct PostedCall {
  std::function<void()> work;
  Condition condition;
  std::uint64_t session;
};

std::mutex mutex;
std::condition_variable call_ended;
bool serving = false;
// Counts the times serving started, so that a call posted for an earlier window never reaches
// a later one.
std::uint64_t session = 0;
QThread* gui = nullptr;
thread_local Condition thread_condition;

bool holds(const Condition& condition) { return condition == nullptr || (*condition)(); }

void run_queued(const std::shared_ptr<Call>& call) {
  {
    std::lock_guard lock(mutex);
    if (call->state != CallState::queued) return;
    call->state = CallState::running;
  }
  call->ran = holds(call->condition);
  if (call->ran) (*call->work)();
  {
    std::lock_guard lock(mutex);
    call->state = CallState::finished;
  }
  call_ended.notify_all();
}

// A queued call touches what the caller made only after taking `mutex`, which orders it after
// the caller's writes.
void run_posted_call(const std::shared_ptr<PostedCall>& call) {
  {
    std::lock_guard lock(mutex);
    if (!serving || session != call->session) return;
  }
  if (holds(call->condition)) call->work();
}

template <typename Call>
void queue(Call call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace

void adopt_current_thread() { gui = QThread::currentThread(); }

bool is_current() { return gui != nullptr && QThread::currentThread() == gui; }

void start_serving() {
  std::lock_guard lock(mutex);
  serving = true;
  ++session;
}

void stop_serving() {
  {
    std::lock_guard lock(mutex);
    serving = false;
  }
  // A call still queued may be waiting: its caller looks at `serving` again and gives up.
  call_ended.notify_all();
}

Condition set_thread_condition(Condition condition) { return std::exchange(thread_condition, std::move(condition)); }

bool run(const std::function<void()>& work) {
  if (is_current()) {
    if (!holds(thread_condition)) return false;
    work();
    return true;
  }
  auto call = std::make_shared<Call>(Call{&work, thread_condition});
  std::unique_lock lock(mutex);
  if (!serving) return false;
  // Posted under the lock so that stop_serving cannot slip in between the check and the post.
  queue([call] { run_queued(call); });
  call_ended.wait(lock, [&] {
    return call->state == CallState::finished || (call->state == CallState::queued && !serving);
  });
  if (call->state == CallState::finished) return call->ran;
  call->state = CallState::dropped;
  return false;
}

void post(std::function<void()> work) {
  if (is_current()) {
    if (holds(thread_condition)) work();
    return;
  }
  auto call = std::make_shared<PostedCall>(PostedCall{std::move(work), thread_condition, 0});
  std::lock_guard lock(mutex);
  if (!serving) return;
  call->session = session;
  queue([call] { run_posted_call(call); });
}

void run_posted() {
  if (auto* application = QCoreApplication::instance())
    QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
}

// Wakes the dispatcher without posting an event: an event made here and freed on the GUI thread
// would be ordered only by Qt's own lock, which ThreadSanitizer cannot see.
void wake() {
  if (gui == nullptr) return;
  if (auto* dispatcher = QAbstractEventDispatcher::instance(gui)) dispatcher->wakeUp();
}

}  // namespace runtime::gui_thread
