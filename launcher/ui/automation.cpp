/*
 * Turns a text script into a list of steps and plays them against the live window, at most one
 * step's worth of work per frame. Load parses the whole script up front; BeforeNewFrame then looks
 * at what the probe recorded of the last frame, and sets the mouse, keys or a queued request for
 * the next. A step stays current until Advance moves on, so waiting is simply not advancing.
 * Screenshots and dialog answers are left in members, and the Take methods hand each over once.
 */
#include "launcher/ui/automation.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "runtime/rex/process.h"
#include "runtime/rex/ui/png_file.h"

namespace zt::launcher {
namespace fs = std::filesystem;
namespace {

// Counted anew for each step, since Advance restarts the clock; it also bounds a long "frames"
// step and the wait for the window to close after the last one.
constexpr auto kStepTimeout = std::chrono::seconds(15);

// Also strips a trailing '\r', so scripts with Windows line ends parse the same.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Empty parts are skipped: "a | |b" gives the two paths "a" and "b".
std::vector<fs::path> SplitPaths(std::string_view text) {
  std::vector<fs::path> paths;
  while (!text.empty()) {
    const size_t bar = text.find('|');
    std::string_view part = Trim(text.substr(0, bar));
    if (!part.empty()) paths.emplace_back(std::string(part));
    // Without this break, bar + 1 would wrap to 0 on the last part and the loop would never end.
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return paths;
}

}  // namespace

// A variable that is unset or empty returns null with `error` untouched; a script that cannot be
// opened or parsed returns null with `error` filled.
std::unique_ptr<Automation> Automation::FromEnvironment(std::string* error) {
  const std::optional<std::string> file = rex::process::GetEnv(kScriptVariable);
  if (!file || file->empty()) return nullptr;
  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    if (error) *error = "could not open the launcher script " + *file;
    return nullptr;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto automation = std::make_unique<Automation>();
  if (!automation->Load(text, error)) return nullptr;
  return automation;
}

bool Automation::Load(std::string_view text, std::string* error) {
  static const std::map<std::string_view, Kind> kinds = {
      {"click", Kind::kClick},   {"expect", Kind::kExpect}, {"wait_idle", Kind::kWaitIdle},
      {"frames", Kind::kFrames}, {"answer", Kind::kAnswer}, {"drop", Kind::kDrop},
      {"type", Kind::kType},     {"key", Kind::kKey},       {"screenshot", Kind::kScreenshot},
      {"quit", Kind::kQuit}};
  steps_.clear();
  // Counts blank and comment lines too, so that messages give the line an editor shows.
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view arg = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    auto kind = kinds.find(word);
    const bool argless = kind != kinds.end() && (kind->second == Kind::kWaitIdle || kind->second == Kind::kQuit);
    // The first test refuses an unknown word, the second an argument where none belongs ("quit
    // now") or a missing one ("click" alone). A frame count must be positive; text that is no
    // number reads as 0 and is refused too.
    if (kind == kinds.end() || argless != arg.empty() ||
        (kind->second == Kind::kKey && arg != "enter") ||
        (kind->second == Kind::kFrames && std::atoi(std::string(arg).c_str()) <= 0)) {
      if (error) *error = "launcher script line " + std::to_string(number) + ": cannot read \"" + std::string(line) + "\"";
      return false;
    }
    steps_.push_back({kind->second, std::string(arg), number});
  }
  next_ = 0;
  phase_ = 0;
  stepStart_ = std::chrono::steady_clock::now();
  return true;
}

// Phase and clock restart together with the index, because each step expects to begin in phase 0
// with its full time.
void Automation::Advance() {
  ++next_;
  phase_ = 0;
  stepStart_ = std::chrono::steady_clock::now();
}

// Setting failed_ makes Running() false, so no later step is carried out.
void Automation::Fail(const Step& step, const std::string& why) {
  failed_ = true;
  failure_ = "launcher script line " + std::to_string(step.line) + ": " + why;
  std::fprintf(stderr, "%s\n", failure_.c_str());
  std::fflush(stderr);
}

void Automation::BeforeNewFrame(const App& app, AutomationHost& host) {
  ImGuiIO& io = ImGui::GetIO();
  // Keys pressed in the last call are released here, before any step acts, so each press lasts
  // exactly one frame.
  for (int key : keysUp_) io.KeysDown[key] = false;
  if (!keysUp_.empty()) io.KeyCtrl = false;
  keysUp_.clear();

  if (Running()) {
    const Step& step = steps_[next_];
    if (phase_ == 0 && step.kind == Kind::kFrames) framesLeft_ = std::atoi(step.arg.c_str());
    switch (step.kind) {
      case Kind::kClick:
        // A click takes three frames: move there, press, release. While the item is missing or
        // disabled the phase stays 0 and the search repeats next frame.
        if (phase_ == 0) {
          const ProbedItem* item = probe_.Find(step.arg);
          if (item && item->enabled && item->offView != 0.0f) {
            // Out of view: the wheel over its window scrolls it in.
            mouse_ = item->windowCentre;
            // One wheel notch a frame, down for a positive offView and up for a negative one,
            // until the item is in view.
            io.MouseWheel = item->offView > 0.0f ? -1.0f : 1.0f;
          } else if (item && item->enabled) {
            mouse_ = ImVec2(0.5f * (item->min.x + item->max.x), 0.5f * (item->min.y + item->max.y));
            mouseDown_ = false;
            phase_ = 1;
          }
        } else if (phase_ == 1) {
          mouseDown_ = true;
          phase_ = 2;
        } else {
          mouseDown_ = false;
          Advance();
        }
        break;
      case Kind::kExpect:
        if (probe_.Shows(step.arg)) Advance();
        break;
      case Kind::kWaitIdle:
        if (!app.busy.load()) Advance();
        break;
      case Kind::kFrames:
        // Leaving phase 0 keeps the count from being loaded again: "frames 3" goes 3, 2, 1 and
        // advances on the third call.
        phase_ = 1;
        if (--framesLeft_ <= 0) Advance();
        break;
      case Kind::kAnswer:
        // Successive answer lines add to one list, which the next dialog takes whole.
        answer_.emplace_back(step.arg);
        answerQueued_ = true;
        Advance();
        break;
      case Kind::kDrop:
        host.Drop(SplitPaths(step.arg));
        Advance();
        break;
      case Kind::kType:
        // Ctrl+A goes first, alone; the text follows a frame later, when Ctrl is up again, and
        // replaces the selection.
        if (phase_ == 0) {
          io.KeyCtrl = true;
          io.KeysDown[host.KeyIndexCtrlA()] = true;
          keysUp_.push_back(host.KeyIndexCtrlA());
          phase_ = 1;
        } else {
          io.AddInputCharactersUTF8(step.arg.c_str());
          Advance();
        }
        break;
      case Kind::kKey:
        io.KeysDown[host.KeyIndexEnter()] = true;
        keysUp_.push_back(host.KeyIndexEnter());
        Advance();
        break;
      case Kind::kScreenshot:
        screenshot_ = fs::path(step.arg);
        Advance();
        break;
      case Kind::kQuit:
        host.Quit();
        Advance();
        break;
    }
    // Running() is asked again because the step may have been the last, leaving next_ past the end
    // of steps_.
    if (Running() && &steps_[next_] == &step && std::chrono::steady_clock::now() - stepStart_ > kStepTimeout) {
      Fail(step, "\"" + step.arg + "\" did not happen within 15 s");
      host.Quit();
    }
  } else if (!failed_ && std::chrono::steady_clock::now() - stepStart_ > kStepTimeout) {
    // Set so that this is reported once and an earlier failure is not overwritten.
    failed_ = true;
    failure_ = "launcher script: the window did not close within 15 s of the last line";
    std::fprintf(stderr, "%s\n", failure_.c_str());
    host.Quit();
  }
  // Emptied after the step has read it, so the next call sees only items of the coming frame.
  probe_.Clear();
  // The script holds the mouse to the end, so that a last click is released
  // where it was pressed.
  io.MousePos = mouse_;
  io.MouseDown[0] = mouseDown_;
}

std::optional<fs::path> Automation::TakeScreenshotRequest() {
  std::optional<fs::path> request = std::move(screenshot_);
  // A moved-from optional still holds a value; without the reset the request would repeat every
  // frame.
  screenshot_.reset();
  return request;
}

std::optional<std::vector<fs::path>> Automation::TakeDialogAnswer() {
  if (!answerQueued_) return std::nullopt;
  answerQueued_ = false;
  return std::exchange(answer_, {});
}

bool WriteScreenshot(const fs::path& file, int width, int height, const uint8_t* pixels, size_t stride, bool bottomUp) {
  std::string error = "the window has no picture";
  bool written = false;
  if (width > 0 && height > 0 && pixels) {
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rgba(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      // Rows are packed tightly whatever the stride. With bottomUp and height 3, output rows 0, 1,
      // 2 come from source rows 2, 1, 0.
      const uint8_t* from = pixels + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
      std::copy(from, from + row, rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
    }
    // Every fourth byte from index 3 is a pixel's alpha.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
    std::error_code ec;
    // A failure here is not reported by itself: the write that follows decides the result.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    written = rex::ui::WritePngFile(file, width, height, rgba, &error);
  }
  if (!written) {
    std::fprintf(stderr, "could not save the screenshot %s: %s\n", file.string().c_str(), error.c_str());
    std::fflush(stderr);
  }
  return written;
}

}  // namespace zt::launcher
