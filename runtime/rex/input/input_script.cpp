/*
 * Turns a text script into key events and sends them to the current input system, one batch per
 * presented frame. Parsing fills `lines_` line by line, and one bad line rejects the whole script.
 * What is due at a frame is worked out from the frame number alone, with no record of keys already
 * pressed. The loaded script sits in one mutex-guarded slot: starting fills it before installing
 * the present observer, and stopping removes the observer before emptying it.
 */
#include "runtime/rex/input/input_script.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>

#include "runtime/rex/input/input_system.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/present_limit.h"
#include "runtime/rex/runtime_flags.h"
#include "runtime/rex/ui/virtual_key.h"

namespace rex::input {
namespace {

// Frames are counted as the present limit counts them, up to the largest
// frame count a flag can give.
constexpr uint64_t kLargestFrame = std::numeric_limits<int32_t>::max();

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t\r", at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A frame number or period: decimal digits, 1 to kLargestFrame.
bool Number(std::string_view word, uint64_t* out) {
  // Ten digits are enough for kLargestFrame (2147483647), and even 9999999999 fits in 64 bits, so
  // the sum below cannot overflow. Leading zeros count towards the ten.
  if (word.empty() || word.size() > 10) return false;
  uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint64_t(c - '0');
  }
  // A zero period would make EveryPress divide by zero, and the upper bound keeps its `from +
  // delay` far from wrapping.
  if (value == 0 || value > kLargestFrame) return false;
  *out = value;
  return true;
}

bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

bool ParseLine(const std::vector<std::string_view>& w, InputScriptLine* out, std::string* why) {
  std::string_view key;
  if (w.size() == 3 && (w[1] == "down" || w[1] == "up")) {
    out->kind = w[1] == "down" ? InputScriptLine::kDown : InputScriptLine::kUp;
    if (!Number(w[0], &out->from)) return Fail(why, "'" + std::string(w[0]) + "' is not a frame from 1");
    key = w[2];
  } else if (w.size() == 7 && w[0] == "every" && w[2] == "from" && w[4] == "to") {
    out->kind = InputScriptLine::kEvery;
    if (!Number(w[1], &out->period)) return Fail(why, "'" + std::string(w[1]) + "' is not a period from 1");
    if (!Number(w[3], &out->from)) return Fail(why, "'" + std::string(w[3]) + "' is not a frame from 1");
    if (!Number(w[5], &out->to)) return Fail(why, "'" + std::string(w[5]) + "' is not a frame from 1");
    if (out->to < out->from) return Fail(why, "the last frame comes before the first");
    key = w[6];
  } else {
    return Fail(why, "expected 'N down KEY', 'N up KEY' or 'every P from N to M KEY'");
  }
  // The key is a single word: a name with a blank in it would change the word count and match
  // neither form above.
  out->code = ui::StringToVirtualKey(key);
  if (out->code == 0) return Fail(why, "no key is named '" + std::string(key) + "'");
  return true;
}

// Whether `frame` is one of an `every` line's presses, `delay` frames late.
bool EveryPress(const InputScriptLine& l, uint64_t frame, uint64_t delay) {
  // Tested first because the subtraction below is unsigned and would wrap. With from 10, to 30,
  // period 5 and delay 2, frame 17 gives since = 5 and matches. Frame 32 matches too, as the
  // release of the press at 30: `to` limits the press, not its release.
  if (frame < l.from + delay) return false;
  const uint64_t since = frame - delay - l.from;
  return frame - delay <= l.to && since % l.period == 0;
}

struct Playing {
  std::mutex mutex;
  std::optional<InputScript> script;
};
Playing& playing() {
  static auto* p = new Playing();
  return *p;
}

}  // namespace

std::optional<InputScript> InputScript::Parse(std::string_view text, size_t* bad_line, std::string* why) {
  InputScript script;
  size_t number = 0;
  size_t at = 0;
  // `<=` also visits the piece after the last newline, or an empty text, as a blank line; `at`
  // then becomes size + 1 and ends the loop.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    InputScriptLine parsed{};
    if (!ParseLine(words, &parsed, why)) {
      if (bad_line) *bad_line = number;
      return std::nullopt;
    }
    script.lines_.push_back(parsed);
  }
  return script;
}

std::vector<ScriptedKey> InputScript::EventsAt(uint64_t frame) const {
  std::vector<ScriptedKey> events;
  for (const InputScriptLine& l : lines_) {
    switch (l.kind) {
      case InputScriptLine::kDown:
      case InputScriptLine::kUp:
        if (frame == l.from) events.push_back({l.code, l.kind == InputScriptLine::kDown});
        break;
      case InputScriptLine::kEvery:
        // The release goes first because both can fall on one frame. With period 1 from 1 to 3 the
        // delay is max(1, 0) = 1, so frame 2 sends up then down and the key ends held, while frame
        // 4 sends only the last up.
        if (EveryPress(l, frame, std::max<uint64_t>(1, l.period / 2))) events.push_back({l.code, false});
        if (EveryPress(l, frame, 0)) events.push_back({l.code, true});
        break;
    }
  }
  return events;
}

void InputScript::Play(uint64_t frame) const {
  InputSystem* system = input_system();
  // Events due at this frame are dropped, not kept for a system set later.
  if (system == nullptr) return;
  for (const ScriptedKey& e : EventsAt(frame)) system->KeyEvent(e.code, e.down);
}

std::optional<InputScript> LoadInputScript(const std::filesystem::path& path) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  std::string text;
  if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    REX_CORE_WARN("[input] input script {}: the file cannot be read; no key is sent", path.string());
    return std::nullopt;
  }
  size_t line = 0;
  std::string why;
  std::optional<InputScript> script = InputScript::Parse(text, &line, &why);
  if (!script) {
    REX_CORE_WARN("[input] input script {}, line {}: {}; no key is sent", path.string(), line, why);
    return std::nullopt;
  }
  REX_CORE_INFO("[input] input script {}: {} lines", path.string(), script->lines().size());
  return script;
}

void StartInputScriptFromFlags() {
  const std::string path = FLAG_input_script.get();
  if (path.empty()) return;
  std::optional<InputScript> script = LoadInputScript(path);
  if (!script) return;
  {
    std::lock_guard lock(playing().mutex);
    playing().script = std::move(script);
  }
  SetPresentObserver([](uint64_t frame) {
    // Held through Play, so StopInputScript cannot destroy the script while its events are being
    // sent. The check below covers a call that gets the lock after the reset.
    std::lock_guard lock(playing().mutex);
    if (playing().script) playing().script->Play(frame);
  });
}

void StopInputScript() {
  SetPresentObserver(nullptr);
  std::lock_guard lock(playing().mutex);
  playing().script.reset();
}

}  // namespace rex::input
