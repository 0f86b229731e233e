#pragma once
// A scripted keyboard for unattended runs: a text file of key events counted
// by presented frame, played into the current input system's `KeyEvent`
// after each present, as a window's key events are (so under `mnk_mode` they
// reach player 1's pad through the `keybind_*` flags). Inert unless the flag
// `input_script` names a file.
//
// Lines ("#" starts a comment; blank lines are ignored):
//   N down KEY                  KEY goes down after present N
//   N up KEY                    KEY goes up after present N
//   every P from N to M KEY     KEY goes down after presents N, N + P, ... up
//                               to M, and up max(1, P / 2) presents after
//                               each press
// KEY is a name of `rex::ui::VirtualKeyToString`; presents count from 1.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex::input {

// One line of a script.
struct InputScriptLine {
  enum Kind : uint8_t { kDown, kUp, kEvery };
  Kind kind;
  uint32_t code;        // virtual-key code
  uint64_t from;        // N
  uint64_t to = 0;      // M (kEvery)
  uint64_t period = 0;  // P (kEvery)
};

// A key event sent after a present.
struct ScriptedKey {
  uint32_t code;
  bool down;
  bool operator==(const ScriptedKey&) const = default;
};

class InputScript {
 public:
  // The script of `text`; nullopt when a line does not parse, with its
  // number (from 1) and why in `bad_line` and `why`.
  static std::optional<InputScript> Parse(std::string_view text, size_t* bad_line = nullptr,
                                          std::string* why = nullptr);

  // The events after present `frame`, in the order of the lines (an
  // `every` line's release before its press).
  std::vector<ScriptedKey> EventsAt(uint64_t frame) const;
  // Sends the events after present `frame` to the current input system.
  void Play(uint64_t frame) const;

  const std::vector<InputScriptLine>& lines() const { return lines_; }

 private:
  std::vector<InputScriptLine> lines_;
};

// Reads and parses the file `path`; a file that cannot be read or a line
// that does not parse is logged as one warning naming the file (and the
// line), and gives nullopt.
std::optional<InputScript> LoadInputScript(const std::filesystem::path& path);

// The program's side: when `input_script` names a file, loads it and plays
// it after every present from then on (a script that does not load sends
// nothing). StopInputScript ends the playing.
void StartInputScriptFromFlags();
void StopInputScript();

}  // namespace rex::input
