#pragma once
// What every way of ending the game shares: the close's stage, what it is
// waiting for, its exit code, the deadline that ends a close that does not
// finish, and the one way the process ends while a thread is left running.
//
// The order (ReXApp::OnClosing runs it, whatever asked for the close):
// input stops; every guest thread is asked to stop and waited for while it
// works; the audio engine stops and its threads are joined before its output
// goes; then graphics and the window; then the host modules' threads; then
// "closed", the log's last line, once every thread the game started has
// ended. A thread that cannot be stopped in its bound ends the process
// through EndProcessNow: the log flushed, no destructor run, so that nothing
// a running thread reaches is freed under it.
#include <chrono>
#include <string>
#include <string_view>

namespace rex {

enum class CloseStage {
  kRunning,       // no close has begun
  kStopping,      // the close is stopping threads
  kThreadsEnded,  // every thread the game started has ended
  kClosed,        // "closed" is written: nothing more is logged
};

CloseStage close_stage();
void SetCloseStage(CloseStage stage);

// The exit code the close ends the process with (0 unless set).
int close_exit_code();
void SetCloseExitCode(int code);

// What the close waits for now ("guest thread 7 (loading)"), named by the
// deadline's line; empty when it waits for nothing.
void NoteCloseWait(std::string what);
std::string close_wait();

// The close moved on: a step or a thread it waits for began, or the thread
// it waits for was seen working (using CPU time). Any thread.
void NoteCloseProgress();

// Ends the process (EndProcessNow, `why` in its line) once the close has
// gone `after` without progress and has not written "closed": a close that
// works on a slow or loaded machine finishes, one that is stuck ends. The
// first call arms it; later calls change nothing. Any thread.
void ArmCloseDeadline(std::chrono::milliseconds after, std::string why);

// Ends the process at once with the close's exit code, running no
// destructor. When every thread has ended the log's last line is "closed";
// else a line saying why and what is left running. Returns only when a test
// has replaced the process end.
void EndProcessNow(std::string_view why);

// The close's last line: the deadline is disarmed and its thread joined,
// then "closed" is written and the log flushed. After it nothing of the
// close writes to the log.
void WriteClosed();

// Writes `line` (info) unless "closed" has been written; false then.
bool LogUnlessClosed(std::string_view line);

// The state as at process start (an armed deadline is disarmed): each run
// of the application template starts from it.
void ResetCloseState();

}  // namespace rex
