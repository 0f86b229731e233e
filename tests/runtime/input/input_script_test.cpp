// The scripted keyboard: the parser over good and bad lines, the warning a
// script that cannot be used gives, the events reaching the current input
// system after each present in frame order, and under mnk_mode player 1's
// pad following them.
#include "runtime/rex/input/input_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "runtime/rex/cvar.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/input/key_binds.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/present_limit.h"
#include "runtime/rex/ui/virtual_key.h"
#include "tests/support/test_support.h"

namespace rex::input::testing {
namespace {

// Checks scripts in two ways. The parser tests hand text straight to InputScript::Parse and
// compare events frame by frame, using key codes looked up here by name. The others write a script
// to a temporary folder, start it through its flag and step presents by hand; the events then
// arrive at a recording input system, which notes the frame and passes them on. The present count
// and the flags are global, so the fixture sets them before each test and the tests restart the
// count when they replay the frames.
uint32_t Key(const char* name) { return ui::StringToVirtualKey(name); }

// The events of frames 1 to `last` that have any.
std::map<uint64_t, std::vector<ScriptedKey>> EventsUpTo(const InputScript& script, uint64_t last) {
  std::map<uint64_t, std::vector<ScriptedKey>> all;
  for (uint64_t f = 1; f <= last; ++f) {
    std::vector<ScriptedKey> events = script.EventsAt(f);
    // Frames without events are left out, so the result can be compared directly with a map that
    // names just the frames that matter.
    if (!events.empty()) all[f] = std::move(events);
  }
  return all;
}

// An input system that records the key events it is given, with the
// present count they came after.
class RecordingInputSystem : public InputSystem {
 public:
  struct Event {
    uint64_t frame;
    uint32_t code;
    bool down;
    // Equality over all three members lets a whole recording be compared with a list, so a wrong
    // frame, key, direction or order fails the test, as does an extra event.
    bool operator==(const Event&) const = default;
  };
  // The event is recorded and then passed to the real input system. Without that second step the
  // pad state would not follow the script under mnk_mode.
  void KeyEvent(uint32_t code, bool down) override {
    events.push_back({frame, code, down});
    InputSystem::KeyEvent(code, down);
  }
  // Advanced by the fixture's Present, not by the input system, so it has to be set back to 0
  // whenever the present count is cleared.
  uint64_t frame = 0;
  std::vector<Event> events;
};

// Sets up the global state a script depends on, and undoes it in the destructor while input_ and
// tmp_ still exist.
class InputScriptTest : public ::testing::Test {
 protected:
  InputScriptTest() {
    RegisterLogCategory("core");
    // The binds are emptied before two are set, so that a key pressed by a script can move no
    // other part of the pad.
    for (const KeyBindFlag& bind : kKeyBinds) cvar::SetFlagByName(bind.flag, "");
    cvar::SetFlagByName("keybind_dpad_down", "Down");
    cvar::SetFlagByName("keybind_a", "S,Return");
    cvar::SetFlagByName("mnk_mode", "false");
    ClearPresentLimit();  // the count starts again
    set_input_system(&input_);
  }
  ~InputScriptTest() override {
    // The script is stopped before the input system is taken away, so it no longer has events to
    // send when the pointer becomes null.
    StopInputScript();
    set_input_system(nullptr);
    cvar::SetFlagByName("input_script", "");
    cvar::SetFlagByName("mnk_mode", "false");
    for (const KeyBindFlag& bind : kKeyBinds) cvar::SetFlagByName(bind.flag, "");
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = tmp_.path() / name;
    // Binary mode keeps line ends just as the test wrote them. The stream is a temporary, so the
    // file is written out and closed before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // The script of `path` started as the program starts it.
  void Start(const std::string& path) {
    // The start function takes no path and reads the flag, so the flag has to be set first.
    cvar::SetFlagByName("input_script", path);
    StartInputScriptFromFlags();
  }
  // One more present, as the graphics layer ends it.
  void Present() {
    // The frame goes up before the present ends, because the script sends its events during
    // EndFramePresent. In the other order an event of frame 150 would be recorded as 149.
    ++input_.frame;
    EndFramePresent();
  }

  zt::testing::TempDir tmp_;
  RecordingInputSystem input_;
};

TEST_F(InputScriptTest, ParsesLinesIntoTheEventsOfEachFrame) {
  const uint32_t a = Key("A"), b = Key("B"), down = Key("Down"), enter = Key("Return");
  struct Case {
    const char* name;
    const char* text;
    std::map<uint64_t, std::vector<ScriptedKey>> events;
  };
  // A repeat presses at N, N + P and so on up to M, and releases P / 2 frames later, rounded down
  // but at least 1. Every 5 from 2 to 9 presses at 2 and 7 and releases at 4 and 9; the next
  // press, 12, is past the end. Every 1 from 1 to 2 releases at 2 and 3, so frame 2 has the
  // release of the first press ahead of the second press.
  const Case cases[] = {
      {"down and up", "3 down A\n5 up A\n", {{3, {{a, true}}}, {5, {{a, false}}}}},
      {"comments, blanks, tabs, CR LF and a name in lower case",
       "# a comment line\n\n\t 2 down down   # pressed here\r\n4 up DOWN\r\n7 down return",
       {{2, {{down, true}}}, {4, {{down, false}}}, {7, {{enter, true}}}}},
      {"every: released half a period after each press, the last after M",
       "every 30 from 150 to 180 Down",
       {{150, {{down, true}}}, {165, {{down, false}}}, {180, {{down, true}}}, {195, {{down, false}}}}},
      {"every: M off the period's grid, an odd period",
       "every 5 from 2 to 9 A",
       {{2, {{a, true}}}, {4, {{a, false}}}, {7, {{a, true}}}, {9, {{a, false}}}}},
      {"every 1: the release one frame on, before that frame's press",
       "every 1 from 1 to 2 A",
       {{1, {{a, true}}}, {2, {{a, false}, {a, true}}}, {3, {{a, false}}}}},
      {"overlapping presses of two keys, one frame in line order",
       "1 down A\n2 down B\n3 up A\n3 down A\n4 up B",
       {{1, {{a, true}}}, {2, {{b, true}}}, {3, {{a, false}, {a, true}}}, {4, {{b, false}}}}},
      {"only comments", "# nothing\n   # at all\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t line = 0;
    std::string why;
    std::optional<InputScript> script = InputScript::Parse(c.text, &line, &why);
    ASSERT_TRUE(script.has_value()) << "line " << line << ": " << why;
    // 300 lies well past the last expected event, 195, so a stray extra press or release of a
    // repeat would show up too.
    EXPECT_EQ(EventsUpTo(*script, 300), c.events);
  }
}

TEST_F(InputScriptTest, ABadLineIsNamedByItsNumber) {
  struct Case {
    const char* text;
    size_t line;
  };
  // The cases cover both line forms, with numbers out of range, unknown words, and too few or too
  // many words. In the last case a good line comes before the bad one, and the whole script is
  // still refused.
  const Case cases[] = {
      {"0 down A", 1},                     // presents count from 1
      {"3 down NoSuchKey", 1},             // not a key name
      {"3 press A", 1},                    // not an action
      {"3 down", 1},                       // no key
      {"3 down A B", 1},                   // a word too many
      {"-1 up A", 1},                      // not a frame
      {"3x down A", 1},                    //
      {"99999999999 down A", 1},           // past any frame count
      {"every 0 from 1 to 5 A", 1},        // no period
      {"every 5 from 9 to 3 A", 1},        // ends before it starts
      {"every 2 from 1 to 5", 1},          // no key
      {"every 2 since 1 to 5 A", 1},       //
      {"# fine\n\n2 down A\n2 dwn A", 4},  // counted with comments and blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t line = 0;
    std::string why;
    EXPECT_FALSE(InputScript::Parse(c.text, &line, &why).has_value());
    // The line starts at 0, which is no valid line number, so a parser that fails without setting
    // it is caught as well.
    EXPECT_EQ(line, c.line);
    EXPECT_FALSE(why.empty());
  }
}

TEST_F(InputScriptTest, EventsReachTheCurrentInputSystemAfterTheirPresentInFrameOrder) {
  // The repeat comes first in the file but its second press, at 180, belongs after the Return
  // events of 160 and 170. Sending events in file order would fail the comparison.
  Start(Write("keys.txt", "every 30 from 150 to 180 Down\n160 down Return\n170 up Return\n"));
  // 250 presents go past the last release at 195, so the recording is complete and later events
  // would be noticed.
  for (int i = 0; i < 250; ++i) Present();
  const uint32_t down = Key("Down"), enter = Key("Return");
  const std::vector<RecordingInputSystem::Event> expected = {
      {150, down, true},   {160, enter, true}, {165, down, false},
      {170, enter, false}, {180, down, true},  {195, down, false},
  };
  EXPECT_EQ(input_.events, expected);

  // Stopped, it sends nothing more.
  StopInputScript();
  input_.events.clear();
  // The count must start again, or the presents would run from 251 on, where the script has no
  // events, and the silence would prove nothing. From 1 to 200 they pass each scripted frame
  // again.
  ClearPresentLimit();
  input_.frame = 0;
  for (int i = 0; i < 200; ++i) Present();
  EXPECT_TRUE(input_.events.empty());
}

TEST_F(InputScriptTest, UnderMnkModeTheScriptPlaysPlayerOnesPad) {
  cvar::SetFlagByName("mnk_mode", "true");
  Start(Write("keys.txt", "every 30 from 150 to 180 Down\n"));
  for (uint64_t frame = 1; frame <= 220; ++frame) {
    Present();
    const std::optional<GamepadState> pad = input_.GetState(0);
    ASSERT_TRUE(pad.has_value());
    // The state is read after the present, so the press of frame 150 already shows at 150 and the
    // release of frame 165 at 165. That makes the button held for 150 to 164 and 180 to 194.
    const bool held = (frame >= 150 && frame < 165) || (frame >= 180 && frame < 195);
    ASSERT_EQ((pad->buttons & buttons::kDpadDown) != 0, held) << "after present " << frame;
    // No other button may be set at any frame, which also shows that the emptied binds stay
    // without effect.
    ASSERT_EQ(pad->buttons & ~buttons::kDpadDown, 0);
  }
}

TEST_F(InputScriptTest, AScriptThatCannotBeUsedWarnsOnceAndSendsNothing) {
  struct Case {
    const char* name;
    bool write;
    const char* text;
    const char* warning;  // beside the file's name
  };
  const Case cases[] = {
      {"missing.txt", false, "", "cannot be read"},
      {"bad.txt", true, "150 down Down\n# the next one is wrong\n180 dowm Down\n", ", line 3: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing file gets a path in the temporary folder but is never written, so opening it
    // fails.
    const std::string path = c.write ? Write(c.name, c.text) : (tmp_.path() / c.name).string();
    // The capture has to exist before the script is started, since the warning is logged during
    // the start.
    LogCapture log;
    Start(path);
    int warnings = 0;
    for (const LoggedLine& line : log.lines()) {
      // Lines of other levels are skipped, so ordinary messages do not disturb the count of
      // warnings.
      if (line.level != spdlog::level::warn) continue;
      ++warnings;
      EXPECT_NE(line.message.find(path), std::string::npos) << line.message;
      EXPECT_NE(line.message.find(c.warning), std::string::npos) << line.message;
    }
    EXPECT_EQ(warnings, 1);
    ClearPresentLimit();
    input_.frame = 0;
    // 200 presents pass both 150 and 180, the frames named in the bad script, so a script kept in
    // part would be caught.
    for (int i = 0; i < 200; ++i) Present();
    EXPECT_TRUE(input_.events.empty());
  }
  // A directory is not a readable script either.
  EXPECT_FALSE(LoadInputScript(tmp_.path()).has_value());
}

}  // namespace
}  // namespace rex::input::testing
