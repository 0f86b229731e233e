/*
 * Answers the settings commands for key bindings and d-pad presets, and captures a new key on a
 * separate thread. The key lists live in the keybind flags; the page's texts are console text
 * records rewritten from them. A capture blocks controller input to the game, polls the key
 * states, assigns the key it took, waits for its release and then restores texts and input.
 * g_running admits one capture at a time, g_thread_mutex guards the thread object, and flag
 * changes made by the capture happen under the settings command lock.
 */
#include "game/src/keyboard.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "game/src/guest_memory.h"
#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/input/key_state.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ui/virtual_key.h"

namespace ztr {
namespace {

// One bindable button: the action name the commands use, the flags that receive the captured key,
// and the number of the text record that shows it. Captures keep a pointer to a Bind, which stays
// valid because Binds() holds them in a static vector.
struct Bind {
  const char* name;
  std::vector<const char*> flags;
  uint32_t record;
};

const std::vector<Bind>& Binds() {
  static const std::vector<Bind> binds = {
      {"bind_a", {"keybind_a"}, 92},
      {"bind_b", {"keybind_b"}, 93},
      {"bind_x", {"keybind_x"}, 94},
      {"bind_y", {"keybind_y"}, 95},
      {"bind_lb", {"keybind_left_shoulder"}, 96},
      {"bind_rb", {"keybind_right_shoulder"}, 97},
      {"bind_triggers", {"keybind_left_trigger", "keybind_right_trigger"}, 98},
      {"bind_start", {"keybind_start"}, 99},
  };
  return binds;
}

// The flags a newly used key is taken from.
constexpr std::array<const char*, 15> kExclusiveFlags = {"keybind_a",
                                                         "keybind_b",
                                                         "keybind_x",
                                                         "keybind_y",
                                                         "keybind_left_shoulder",
                                                         "keybind_right_shoulder",
                                                         "keybind_left_trigger",
                                                         "keybind_right_trigger",
                                                         "keybind_start",
                                                         "keybind_back",
                                                         "keybind_guide",
                                                         "keybind_dpad_up",
                                                         "keybind_dpad_down",
                                                         "keybind_dpad_left",
                                                         "keybind_dpad_right"};

// The order of the keys must match kDpadFlags, as SetDpad pairs the two arrays by index.
struct Preset {
  const char* label;
  std::array<const char*, 4> keys;  // up, down, left, right
};
constexpr std::array<Preset, 3> kPresets = {{
    {"ZTVX_DPAD_ARROWS", {"Up", "Down", "Left", "Right"}},
    {"ZTVX_DPAD_NUMPAD", {"Numpad8", "Numpad2", "Numpad4", "Numpad6"}},
    {"ZTVX_DPAD_IJKL", {"I", "K", "J", "L"}},
}};
constexpr std::array<const char*, 4> kDpadFlags = {"keybind_dpad_up", "keybind_dpad_down", "keybind_dpad_left",
                                                   "keybind_dpad_right"};

constexpr uint32_t kEscape = 27;
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr uint64_t kCaptureNs = 10'000'000'000ull;
constexpr uint64_t kReleaseNs = 2'000'000'000ull;

std::string JoinKeyList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

std::vector<std::string> FlagKeys(const char* flag) { return SplitKeyList(rex::cvar::GetFlagByName(flag)); }

// Takes `key` out of every exclusive-key flag that lists it.
void RemoveFromExclusiveFlags(const std::string& key) {
  // A flag is written back only if the key was in its list. Taking "J" from "J,Space" leaves
  // "Space"; a flag whose only key it was becomes empty.
  for (const char* flag : kExclusiveFlags) {
    std::vector<std::string> names = FlagKeys(flag);
    const size_t before = names.size();
    std::erase(names, key);
    if (names.size() != before) rex::cvar::SetFlagByName(flag, JoinKeyList(names));
  }
}

void WriteRecord(uint32_t record, std::string_view text) {
  if (const rex::Memory* memory = TextMemory()) WriteTextRecord(*memory, record, text);
}

// Gives the 1-based preset number, judged by the "up" flag alone: the first preset whose up key is
// in that list wins. A list that matches none counts as preset 1.
int CurrentPreset() {
  const std::vector<std::string> up = FlagKeys("keybind_dpad_up");
  for (size_t i = 0; i < kPresets.size(); ++i) {
    if (std::find(up.begin(), up.end(), kPresets[i].keys[0]) != up.end()) return int(i) + 1;
  }
  return 1;
}

void SetDpad(int choice) {
  // Choice 0 stands for an unreadable value and changes nothing.
  if (choice < 1 || choice > int(kPresets.size()) || choice == CurrentPreset()) return;
  const Preset& preset = kPresets[size_t(choice - 1)];
  // All four keys are taken from every flag first and set afterwards; the other way round, the
  // removal would empty the d-pad flags just written.
  for (const char* key : preset.keys) RemoveFromExclusiveFlags(key);
  for (size_t i = 0; i < kDpadFlags.size(); ++i) rex::cvar::SetFlagByName(kDpadFlags[i], preset.keys[i]);
  RefreshBindTexts();
  REX_CORE_INFO("[keyboard] d-pad on {}", preset.label);
}

// --- the capture ------------------------------------------------------------

struct CaptureArgs {
  const Bind* bind;
  rex::input::InputSystem* input;
};

std::atomic<bool> g_running{false};
// Set only while StopKeyCapture waits for the thread, and cleared after the join so that a later
// capture can run.
std::atomic<bool> g_stop{false};
std::atomic<bool> g_fail_next_thread{false};
std::atomic<uint64_t> g_polls{0};
// The capture's thread, joined by the next capture or at closing.
std::mutex g_thread_mutex;
// Assigning to a std::thread that is still joinable ends the process, so a finished capture must
// be joined before the next one is stored here.
std::thread g_thread;

// Key codes that cannot be bound. Pressing one does not end the capture, which goes on waiting for
// another key.
bool Excluded(uint32_t code) {
  return code <= 7 || (code >= 16 && code <= 18) || (code >= 91 && code <= 93) || (code >= 160 && code <= 165);
}

// Gives the key to each flag of the bind and saves the settings. A code without a name changes
// nothing, and the old binding stays.
void Assign(const Bind& bind, uint32_t code) {
  const std::string name = rex::ui::VirtualKeyToString(code);
  if (name.empty()) {
    REX_CORE_INFO("[keyboard] key {:02X} cannot be used", code);
    return;
  }
  // The settings screen changes the same flags under the command lock.
  SettingsCommandLock lock;
  // Removal comes before the set, so the key ends up in this bind's flags alone among the
  // exclusive ones. For bind_triggers that means both trigger flags.
  RemoveFromExclusiveFlags(name);
  for (const char* flag : bind.flags) rex::cvar::SetFlagByName(flag, name);
  SettingsCommand("ztvx.save", "", "");
  REX_CORE_INFO("[keyboard] {} = {}", bind.name, name);
}

// Sleeps one poll; false when the capture is asked to stop.
bool Poll() {
  std::this_thread::sleep_for(kPoll);
  return !g_stop.load(std::memory_order_acquire);
}

// Counted once the keys of a poll have been looked at.
void Looked() { g_polls.fetch_add(1, std::memory_order_acq_rel); }

// Ends a capture however it went: key taken, cancelled, timed out, stopped or never started.
// Rewriting the texts also replaces the "Press a key..." prompt.
void EndCapture(const CaptureArgs& args) {
  {
    // The settings commands write the same bind texts under the command lock.
    SettingsCommandLock lock;
    RefreshBindTexts();
  }
  if (args.input != nullptr) args.input->RemoveUIInputBlocker();
  // Cleared last, after the input blocker is gone and the command lock released. A new Capture
  // gets past g_running only then, so its join does not wait for a thread that still needs that
  // lock.
  g_running.store(false, std::memory_order_release);
}

void CaptureThread(CaptureArgs args) {
  rex::input::KeyState& keys = rex::input::key_state();
  std::array<bool, 256> was_down{};
  // Keys already down at the start, such as the one that chose the menu item, count as old and
  // must be released before they can be taken.
  for (uint32_t code = 0; code < 256; ++code) was_down[code] = keys.IsKeyDown(code);
  const uint64_t start = rex::MonotonicNanoseconds();
  int taken = -1;
  while (taken < 0 && rex::MonotonicNanoseconds() - start < kCaptureNs && Poll()) {
    const bool foreground = keys.IsForeground();
    for (uint32_t code = 0; code < 256; ++code) {
      const bool down = keys.IsKeyDown(code);
      const bool pressed = down && !was_down[code];
      // Updated in the background too, so a key pressed in another window and still held is not
      // taken on return. When two keys go down within one poll, the lower code wins.
      was_down[code] = down;
      if (foreground && pressed && !Excluded(code)) {
        taken = int(code);
        break;
      }
    }
    Looked();
  }
  if (taken >= 0) {
    const uint32_t code = uint32_t(taken);
    // Escape cancels the capture, except for bind_start, which may be bound to it.
    if (code != kEscape || std::string_view(args.bind->name) == "bind_start") Assign(*args.bind, code);
    // The input blocker stays until the key is up, or for 2 s at most, so the press that made the
    // binding does not also act in the game.
    const uint64_t release_start = rex::MonotonicNanoseconds();
    while (keys.IsKeyDown(code) && rex::MonotonicNanoseconds() - release_start < kReleaseNs && Poll()) Looked();
  }
  EndCapture(args);
}

// Starts a capture and returns at once; a request during a running capture is ignored. The blocker
// added here is removed by EndCapture, on the thread or in the failure branch below.
void Capture(const Bind& bind) {
  if (g_running.exchange(true)) return;
  g_polls.store(0, std::memory_order_release);
  CaptureArgs args{&bind, rex::input::input_system()};
  if (args.input != nullptr) args.input->AddUIInputBlocker();
  WriteRecord(bind.record, "Press a key...");
  std::lock_guard lock(g_thread_mutex);
  if (g_thread.joinable()) g_thread.join();  // the last capture's thread, already at its end
  try {
    // Throws what std::thread itself throws when no thread can be made, so tests run the same
    // failure branch.
    if (g_fail_next_thread.exchange(false))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    g_thread = std::thread(CaptureThread, args);
  } catch (const std::system_error& e) {
    REX_CORE_ERROR("[keyboard] the key capture for {} cannot start: {}", bind.name, e.what());
    EndCapture(args);
  }
}

const Bind* FindBind(std::string_view name) {
  for (const Bind& b : Binds()) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::vector<std::string> SplitKeyList(std::string_view keys) {
  std::vector<std::string> names;
  while (true) {
    const size_t cut = keys.find(',');
    std::string_view name = keys.substr(0, cut);
    const size_t first = name.find_first_not_of(" \t");
    // A piece of blanks only is dropped: " Up, ,W" gives "Up" and "W". An empty list gives no
    // names.
    if (first != std::string_view::npos) {
      name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
      names.emplace_back(name);
    }
    if (cut == std::string_view::npos) break;
    keys.remove_prefix(cut + 1);
  }
  return names;
}

std::string BindText(std::string_view keys) {
  std::string text;
  for (const std::string& name : SplitKeyList(keys)) {
    if (!text.empty()) text += " / ";
    if (name == "Return") {
      text += "Enter";
    } else if (name == "Escape") {
      text += "Esc";
    } else if (name.size() == 7 && StartsWith(name, "Numpad")) {
      text += "Num ";
      text += name.back();
    } else {
      text += name;
    }
  }
  return text.empty() ? "-" : text;
}

void RefreshBindTexts() {
  const rex::Memory* memory = TextMemory();
  if (memory == nullptr) return;
  // The first flag stands for the whole bind, so the triggers' text shows the left trigger's keys.
  for (const Bind& b : Binds()) WriteTextRecord(*memory, b.record, BindText(rex::cvar::GetFlagByName(b.flags[0])));
}

bool IsKeyboardItem(std::string_view item) {
  // Items carry the "action:" prefix, while IsKeyboardAction gets the bare name, as the
  // ztvx.action command does in KeyboardCommand.
  return item == "keyboard_dpad" || StartsWith(item, "action:bind_") || item == "action:keys_reset";
}

bool IsKeyboardAction(std::string_view action) { return StartsWith(action, "bind_") || action == "keys_reset"; }

// Runs one routed command and returns its answer. An unknown action still answers "ok", and a
// command that does not fit the item answers empty.
std::string KeyboardCommand(std::string_view command, std::string_view item, std::string_view value) {
  if (command == "ztvx.keyboard.show") {
    RefreshBindTexts();
    return "ok";
  }
  if (command == "ztvx.action") {
    if (item == "keys_reset") {
      SettingsCommand("ztvx.keys.reset", "", "");
      RefreshBindTexts();
    } else if (const Bind* bind = FindBind(item)) {
      Capture(*bind);
    }
    return "ok";
  }
  if (item == "keyboard_dpad") {
    if (command == "ztvx.get") return std::to_string(CurrentPreset());
    // This count and the range test of the label command below must follow the size of kPresets.
    if (command == "ztvx.choices") return "3";
    if (command == "ztvx.default") return "1";
    if (command == "ztvx.set") {
      const std::optional<int32_t> n = rex::cvar::ParseInt32(value);
      SetDpad(n && *n > 0 ? *n : 0);
      return "ok";
    }
    if (command == "ztvx.label") {
      const std::optional<int32_t> n = rex::cvar::ParseInt32(value);
      return n && *n >= 1 && *n <= 3 ? kPresets[size_t(*n - 1)].label : "";
    }
    return {};
  }
  if (command == "ztvx.label") {
    if (item == "action:keys_reset") return "ZTVX_RESET";
    if (StartsWith(item, "action:")) {
      const Bind* bind = FindBind(item.substr(7));
      // Cutting the 7 characters of "action:" leaves the bind's name: "action:bind_a" finds bind_a
      // and answers "STR92", its text record.
      return bind != nullptr ? "STR" + std::to_string(bind->record) : "";
    }
  }
  return {};
}

void InstallKeyboardRoute() {
  SetCommandRoute(CommandModule::kKeyboard, {&KeyboardCommand, &IsKeyboardItem, &IsKeyboardAction});
}

// The caller must not hold the settings command lock: the thread takes it in EndCapture before it
// can finish, so the join would not return.
void StopKeyCapture() {
  std::lock_guard lock(g_thread_mutex);
  if (!g_thread.joinable()) return;
  g_stop.store(true, std::memory_order_release);
  g_thread.join();
  g_stop.store(false, std::memory_order_release);
}

namespace internal {
bool KeyCaptureRunning() { return g_running.load(std::memory_order_acquire); }

uint64_t KeyCapturePolls() { return g_polls.load(std::memory_order_acquire); }

void WaitForKeyCapture() {
  std::lock_guard lock(g_thread_mutex);
  if (g_thread.joinable()) g_thread.join();
}

void FailNextCaptureThread() { g_fail_next_thread.store(true); }
}  // namespace internal

}  // namespace ztr
