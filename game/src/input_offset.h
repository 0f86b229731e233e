#pragma once
// Precise input timing. A host thread reads the controllers every
// millisecond and stamps the moment a watched button goes down; the play
// frame override keeps a short history of {host time, song time} per play
// frame; the judging override re-times each press from its stamp (or
// shifts the frame's press window by the input offset) and keeps the
// player's timing statistics and hit labels, which the "ztvx.hit." script
// commands report. Also the LB/RB scroll-speed steps, the arrows' screen
// positions and the assist tick's scheduling.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/rex/ppc/context.h"

namespace rex::input {
class HostPad;
}

namespace ztr {

// The steady clock in seconds (the monotonic clock): every time this
// module measures.
double SteadyNowSeconds();

// Starts the controller polling thread once per process; a thread that
// cannot be made is logged once, and presses are then judged by frame. The
// process end stops the thread and waits a little for it.
void StartControllerThread();
// The close's step for this module: the polling thread stops (no other
// starts after it) and is joined within 0.5 s; false when it did not end.
bool StopControllerPolling();

// One play frame: when it began (steady clock) and the song time the game
// gave it.
struct FrameTimeRecord {
  double frame_time = 0;
  double song_time = 0;
};
// The newest frame record; false before the first play frame.
bool LatestFrameRecord(FrameTimeRecord& out);

// The current song time estimated from the latest play frame; false when
// there is no usable frame record (before the first play frame, and once
// none has come for 0.1 s).
bool SongTimeNow(double* song_time);

// The real buttons of one successful pad read of controller `index` (0..3;
// others are ignored): LB and RB make scroll-speed steps, repeating while
// held.
void NoteShoulderButtons(uint32_t index, uint16_t buttons);
// The pending steps (negative slower, positive faster), 0 when none or when
// nobody took them within 0.25 s of the last one.
int32_t TakeShoulderSteps();

// The host's audio lag in seconds: the output queue (unless compensation is
// off) plus the audio offset.
double InputAudioLagSeconds();

// The "ztvx.hit." script commands; any other command answers empty.
std::string HitCommand(std::string_view command);

// In place of the game's play frame, its hit judging, and a hook in the
// heads-up display at each projected arrow.
void InputFrameOverride(rex::PPCContext& ctx, uint8_t* base);
void HitJudgingOverride(rex::PPCContext& ctx, uint8_t* base);
void ZtrArrowScreenPosHook(rex::PPCContext& ctx, uint8_t* base);

namespace internal {
// The polling thread's seams, replaceable by tests (empty: the real ones).
// The pad factory gives none (with the reason) when no controller library
// is there; the thread starter may throw std::system_error; the sleeper
// waits until a deadline of the monotonic clock, at most `longest_ns` of
// real time (a pass's period, or the retry's while every controller is
// absent), and answers false to end the loop.
using PadFactory = std::function<std::unique_ptr<rex::input::HostPad>(std::string* why_not)>;
using ThreadStarter = std::function<void(std::function<void()> body)>;
using Sleeper = std::function<bool(uint64_t deadline_ns, uint64_t longest_ns)>;
void SetPadFactory(PadFactory factory);
void SetThreadStarter(ThreadStarter starter);
void SetSleeper(Sleeper sleeper);
// Stops the module's own polling thread (not one a test's starter made):
// joins it when it ends within `wait`, else lets it go. True when no
// thread was left running. The thread may be started again afterwards.
bool StopControllerThread(std::chrono::milliseconds wait);
// The time stamp of the latest button-down edge, 0 before the first.
double LastPressTime();
// Puts the module back as at process start (the seams above to the real
// ones, the module's own thread stopped). The test must have ended any
// thread its starter made.
void ResetInputState();
}  // namespace internal

}  // namespace ztr
