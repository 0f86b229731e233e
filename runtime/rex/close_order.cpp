/*
 * Tracks how far the process has got in closing and makes sure that a stuck close still ends. One
 * shared state holds the stage, the exit code, the thing being waited for and a progress count,
 * which the deadline thread watches. A close ends either through WriteClosed, which first retires
 * that thread, or through EndLocked, which ends the process. Both decide under the same mutex, so
 * "closed" is logged once per close.
 */
#include "runtime/rex/close_order.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/rex/logging.h"
#include "runtime/rex/process.h"

#define REX_CLOSE_LOG(level, ...) REX_LOG("rex", level, __VA_ARGS__)

namespace rex {
namespace {

// Never destroyed: the deadline and a lost display's handler may end the
// process while the main thread runs the static destructors.
struct CloseState {
  std::mutex mutex;  // the stage's move to kClosed and what is written with it
  std::atomic<CloseStage> stage{CloseStage::kRunning};
  std::atomic<int> exit_code{0};
  std::atomic<uint64_t> progress{0};
  std::mutex wait_mutex;
  std::string wait;
  // The deadline: one thread, joined by WriteClosed.
  std::mutex deadline_mutex;
  std::condition_variable deadline_cv;
  bool deadline_armed = false;
  bool deadline_cancelled = false;
  std::thread deadline;
};

CloseState& state() {
  static auto* s = new CloseState();
  return *s;
}

// Under state().mutex.
void EndLocked(CloseState& s, std::string_view why) {
  const CloseStage stage = s.stage.load();
  if (stage == CloseStage::kThreadsEnded) {
    REX_CLOSE_LOG(spdlog::level::info, "closed");
    s.stage = CloseStage::kClosed;
  } else if (stage != CloseStage::kClosed) {
    // Takes wait_mutex while the caller holds mutex; code holding wait_mutex must therefore not
    // take mutex.
    const std::string left = close_wait();
    REX_CLOSE_LOG(spdlog::level::warn, "closing: {}; left running: {}; the game ends without its clean-up", why,
                  left.empty() ? "the close itself" : left);
  }
  FlushLogs();
  process::EndOwnProcess(s.exit_code.load());
}

// The period restarts only when it runs out. With 5 s and the last progress at 3 s, the check at 5
// s sees a new count and the one at 10 s does not, so the process ends then.
void DeadlineThread(std::chrono::milliseconds after, std::string why) {
  CloseState& s = state();
  {
    std::unique_lock lock(s.deadline_mutex);
    uint64_t seen = s.progress.load();
    for (;;) {
      if (s.deadline_cv.wait_for(lock, after, [&] { return s.deadline_cancelled; })) return;
      const uint64_t now = s.progress.load();
      if (now == seen) break;  // a whole period without progress
      seen = now;
    }
  }
  std::lock_guard lock(s.mutex);
  if (s.stage.load() == CloseStage::kClosed) return;  // it finished as the time ran out
  EndLocked(s, why);
}

// No later arming starts one; an armed one ends without ending anything
// (unless it is ending the process already).
void DisarmDeadline(CloseState& s) {
  std::thread deadline;
  {
    std::lock_guard lock(s.deadline_mutex);
    s.deadline_cancelled = true;
    // Moved out so that the join runs without deadline_mutex, which the thread must take again to
    // leave its wait.
    deadline = std::move(s.deadline);
  }
  s.deadline_cv.notify_all();
  if (deadline.joinable()) deadline.join();
}

}  // namespace

CloseStage close_stage() { return state().stage.load(); }
void SetCloseStage(CloseStage stage) {
  std::lock_guard lock(state().mutex);
  // Once closed, the stage stays so until ResetCloseState.
  if (state().stage.load() != CloseStage::kClosed) state().stage = stage;
}

int close_exit_code() { return state().exit_code.load(); }
void SetCloseExitCode(int code) { state().exit_code = code; }

void NoteCloseWait(std::string what) {
  {
    std::lock_guard lock(state().wait_mutex);
    state().wait = std::move(what);
  }
  NoteCloseProgress();
}

std::string close_wait() {
  std::lock_guard lock(state().wait_mutex);
  return state().wait;
}

void NoteCloseProgress() { state().progress.fetch_add(1, std::memory_order_relaxed); }

void ArmCloseDeadline(std::chrono::milliseconds after, std::string why) {
  CloseState& s = state();
  std::lock_guard lock(s.deadline_mutex);
  // The first arming's period and reason stand; later calls change nothing.
  if (s.deadline_armed || s.deadline_cancelled) return;
  s.deadline_armed = true;
  s.deadline = std::thread(&DeadlineThread, after, std::move(why));
}

void EndProcessNow(std::string_view why) {
  std::lock_guard lock(state().mutex);
  EndLocked(state(), why);
}

void WriteClosed() {
  CloseState& s = state();
  // Comes before taking mutex: the deadline thread may need that mutex to finish, and joining it
  // with the mutex held would deadlock.
  DisarmDeadline(s);
  std::lock_guard lock(s.mutex);
  if (s.stage.load() == CloseStage::kClosed) return;
  REX_CLOSE_LOG(spdlog::level::info, "closed");
  s.stage = CloseStage::kClosed;
  FlushLogs();
}

bool LogUnlessClosed(std::string_view line) {
  // Check and write share one lock, so no line from here can follow "closed".
  std::lock_guard lock(state().mutex);
  if (state().stage.load() == CloseStage::kClosed) return false;
  REX_CLOSE_LOG(spdlog::level::info, "{}", line);
  return true;
}

void ResetCloseState() {
  CloseState& s = state();
  DisarmDeadline(s);
  {
    std::lock_guard lock(s.deadline_mutex);
    s.deadline_armed = false;
    // Cleared only after the join, or the old thread could miss its cancellation; left set, it
    // would block later arming.
    s.deadline_cancelled = false;
  }
  std::lock_guard lock(s.mutex);
  s.stage = CloseStage::kRunning;
  s.exit_code = 0;
  NoteCloseWait({});
}

}  // namespace rex
