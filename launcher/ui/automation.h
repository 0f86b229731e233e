#pragma once
// Scripted runs of the real launcher window: the environment variable
// ZTVX_LAUNCHER_SCRIPT names a file of UI actions that the launcher performs
// frame by frame (moving and clicking the mouse on items found by name,
// typing, dropping files, answering the file dialog, waiting for a text,
// saving screenshots). Inert unless the variable is set.
//
// One action per line ("#" starts a comment):
//   click NAME         wait for an enabled item NAME, then click it
//   expect TEXT        wait until a drawn text contains TEXT
//   wait_idle          wait until no task runs
//   frames N           let N frames pass
//   answer PATH        the next file dialog answers PATH (repeat for more)
//   drop PATH[|PATH]   drop these paths on the window, as one drop
//   type TEXT          select all in the focused field and type TEXT
//   key enter          press Enter
//   screenshot FILE    save the next drawn frame as a PNG file
//   quit               close the window
// A wait that lasts longer than 15 s fails the run: the launcher says which
// line failed and exits with code 3. So does a window that is still open
// 15 s after the last line (a script ends with quit, or with a click that
// closes the window).
#include <cfloat>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/widgets.h"

namespace zt::launcher {

inline constexpr char kScriptVariable[] = "ZTVX_LAUNCHER_SCRIPT";
inline constexpr int kScriptFailedExitCode = 3;

// What the script asks of the window around it.
class AutomationHost {
 public:
  virtual ~AutomationHost() = default;
  virtual void Drop(const std::vector<std::filesystem::path>& paths) = 0;
  virtual void Quit() = 0;
  // Keyboard indices of the library's io.KeysDown for these keys.
  virtual int KeyIndexCtrlA() const = 0;
  virtual int KeyIndexEnter() const = 0;
};

class Automation {
 public:
  // The script named by the environment, or null without one. A script that
  // cannot be read or parsed is reported in `error` (and null returned).
  static std::unique_ptr<Automation> FromEnvironment(std::string* error);
  // Parses a script; false with the line's fault in `error`.
  bool Load(std::string_view text, std::string* error);

  // True while actions remain: the frame loop then draws without waiting.
  bool Running() const { return next_ < steps_.size() && !failed_; }
  bool Failed() const { return failed_; }
  const std::string& Failure() const { return failure_; }

  // Between the back-end's new frame and the library's: acts on what the
  // previous frame drew and sets the mouse and keys for this one.
  void BeforeNewFrame(const App& app, AutomationHost& host);
  // A screenshot asked for this frame (taken after it is rendered).
  std::optional<std::filesystem::path> TakeScreenshotRequest();
  // The queued answer of the next file dialog, when one is queued.
  std::optional<std::vector<std::filesystem::path>> TakeDialogAnswer();

  UiProbe& probe() { return probe_; }

 private:
  enum class Kind { kClick, kExpect, kWaitIdle, kFrames, kAnswer, kDrop, kType, kKey, kScreenshot, kQuit };
  struct Step {
    Kind kind;
    std::string arg;
    int line = 0;
  };
  void Advance();
  void Fail(const Step& step, const std::string& why);

  std::vector<Step> steps_;
  size_t next_ = 0;
  int phase_ = 0;
  int framesLeft_ = 0;
  std::chrono::steady_clock::time_point stepStart_{};
  bool failed_ = false;
  std::string failure_;
  UiProbe probe_;
  std::optional<std::filesystem::path> screenshot_;
  std::vector<std::filesystem::path> answer_;
  bool answerQueued_ = false;
  ImVec2 mouse_{-FLT_MAX, -FLT_MAX};
  bool mouseDown_ = false;
  std::vector<int> keysUp_;  // keys pressed last frame, released this one
};

// Writes a screenshot read back from the window's back buffer as a PNG file
// (its folder made when missing): `pixels` holds `height` rows of 8-bit RGBA,
// `stride` bytes apart, the top row first unless `bottomUp`. The picture is
// kept opaque, as the window shows it. False with the reason on standard
// error.
bool WriteScreenshot(const std::filesystem::path& file, int width, int height, const uint8_t* pixels, size_t stride,
                     bool bottomUp);

}  // namespace zt::launcher
