// The runtime's controller input over a fake controller source: listing,
// device keys and player order, the keyboard as player 1's pad under
// mnk_mode with the default keys, the interface-input blocker, rumble
// renewal, the key names, and the console's pad read and rumble set over it.
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/exports.h"
#include "console/sys/input_state.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/input/key_binds.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ui/virtual_key.h"

namespace rex::input::testing {
namespace {

using namespace std::chrono_literals;

// The keys the program gives the 25 flags by default.
const std::pair<const char*, const char*> kDefaultKeys[] = {
    {"keybind_a", "S,Return"},     {"keybind_b", "D,Backspace"},   {"keybind_x", "A"},
    {"keybind_y", "W"},            {"keybind_dpad_up", "Up"},      {"keybind_dpad_down", "Down"},
    {"keybind_dpad_left", "Left"}, {"keybind_dpad_right", "Right"}, {"keybind_left_shoulder", "Q"},
    {"keybind_right_shoulder", "E"}, {"keybind_left_trigger", "Space"}, {"keybind_right_trigger", "Space"},
    {"keybind_start", "Escape"},   {"keybind_back", "Tab"},
};

// Key binds and mnk_mode are flags set by name, not state of `input`, so they outlive a single
// test. The constructor gives them known values and the destructor clears them for the next test.
class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    RegisterLogCategory("core");
    // Every bind is blanked before the defaults go in, because kDefaultKeys has no entry for some
    // flags, such as keybind_guide and keybind_lstick_up. Without this step those would keep
    // whatever they held before.
    for (const KeyBindFlag& b : kKeyBinds) cvar::SetFlagByName(b.flag, "");
    for (const auto& [flag, keys] : kDefaultKeys) cvar::SetFlagByName(flag, keys);
    cvar::SetFlagByName("mnk_mode", "false");
  }
  ~InputTest() override {
    cvar::SetFlagByName("mnk_mode", "false");
    for (const KeyBindFlag& b : kKeyBinds) cvar::SetFlagByName(b.flag, "");
  }

  // The fake source: controllers plugged in with a name and identifier.
  void Plug(int device, const std::string& name, const std::string& guid) { input.ControllerAdded(device, {name, guid}); }
  GamepadState Pressed(uint16_t bits) {
    GamepadState s;
    s.buttons = bits;
    return s;
  }
  // Turns a missing pad into 0xFFFF, which no test expects as a button mask. A player without a
  // controller then fails the comparison instead of looking like an idle pad, which reads 0.
  uint16_t Buttons(uint32_t user) {
    std::optional<GamepadState> s = input.GetState(user);
    return s ? s->buttons : 0xFFFF;
  }

  InputSystem input;
};

TEST_F(InputTest, ListingDeviceKeysAndPlayerOrder) {
  Plug(10, "Pad One", "guid-a");
  Plug(11, "Pad Two", "guid-b");
  Plug(12, "Pad One", "guid-a");  // a second one of the same kind
  Plug(13, "Nameless", "");
  std::vector<ControllerInfo> all = input.ListControllers();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].name, "Pad Two");
  // A device key is the identifier, a '#' and the controller's rank among the listed controllers
  // with that identifier. Devices 10 and 12 both have guid-a, so they become guid-a#1 and
  // guid-a#2. With an empty identifier the name takes its place, as for device 13.
  EXPECT_EQ(DeviceKey(all, all[0]), "guid-a#1");
  EXPECT_EQ(DeviceKey(all, all[2]), "guid-a#2");
  EXPECT_EQ(DeviceKey(all, all[3]), "Nameless#1");

  // Each controller holds a different button, so the button a player reads tells which controller
  // that player was given.
  input.ControllerState(10, Pressed(buttons::kA));
  input.ControllerState(11, Pressed(buttons::kB));
  input.ControllerState(12, Pressed(buttons::kX));
  input.ControllerState(13, Pressed(buttons::kY));
  struct Case {
    std::vector<std::string> keys;
    std::vector<uint16_t> players;  // the buttons each player reads
  };
  // The first key in the list that names a connected controller makes it player 1; the others
  // follow in the order they were plugged in. In the third case absent#1 is passed over and
  // Nameless#1 gives Y to player 1. guid-b#1 comes later in the list and moves nothing, so B stays
  // behind A: Y, A, B, X.
  const Case cases[] = {
      {{}, {buttons::kA, buttons::kB, buttons::kX, buttons::kY}},
      {{"guid-a#2"}, {buttons::kX, buttons::kA, buttons::kB, buttons::kY}},
      {{"absent#1", "Nameless#1", "guid-b#1"}, {buttons::kY, buttons::kA, buttons::kB, buttons::kX}},
      {{"absent#1"}, {buttons::kA, buttons::kB, buttons::kX, buttons::kY}},
  };
  for (const Case& c : cases) {
    input.SetPlayerOrder(c.keys);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(Buttons(p), c.players[p]) << "player " << p + 1;
  }

  // Hot plug: player 1's controller leaves and the next one steps up; it
  // comes back and takes its place again.
  input.SetPlayerOrder({"guid-b#1"});
  EXPECT_EQ(Buttons(0), buttons::kB);
  // The order still names guid-b#1, which now matches nothing, so the remaining pads fall back to
  // plug order: A, X, Y. Player 1 reads A and index 3 is empty.
  input.ControllerRemoved(11);
  EXPECT_EQ(Buttons(0), buttons::kA);
  EXPECT_FALSE(input.GetState(3).has_value()) << "three controllers left";
  Plug(11, "Pad Two", "guid-b");
  input.ControllerState(11, Pressed(buttons::kB));
  EXPECT_EQ(Buttons(0), buttons::kB);
  EXPECT_FALSE(input.GetState(4).has_value());
}

TEST_F(InputTest, KeyboardIsPlayerOnesPadUnderMnkMode) {
  const uint32_t kS = 'S', kReturn = 0x0D, kSpace = 0x20, kUp = 0x26, kEscape = 0x1B, kTab = 0x09;
  input.KeyEvent(kS, true);
  EXPECT_FALSE(input.GetState(0).has_value()) << "the keyboard plays only under mnk_mode";
  cvar::SetFlagByName("mnk_mode", "true");
  struct Case {
    std::vector<uint32_t> keys;
    uint16_t buttons;
    uint8_t triggers;
  };
  // Either key of a flag is enough: S alone and Return alone both give A. Space is bound to both
  // triggers, so one expected value serves for left and right. Z is bound to nothing, yet the pad
  // must still count as connected and read idle.
  const Case cases[] = {
      {{kS}, buttons::kA, 0},
      {{kReturn}, buttons::kA, 0},
      {{'D', 0x08}, buttons::kB, 0},
      {{'A', 'W'}, buttons::kX | buttons::kY, 0},
      {{kUp, 0x28, 0x25, 0x27}, buttons::kDpadUp | buttons::kDpadDown | buttons::kDpadLeft | buttons::kDpadRight, 0},
      {{'Q', 'E'}, buttons::kLeftShoulder | buttons::kRightShoulder, 0},
      {{kSpace}, 0, 255},
      {{kEscape, kTab}, buttons::kStart | buttons::kBack, 0},
      {{'Z'}, 0, 0},
  };
  for (const Case& c : cases) {
    // Keys stay down between cases until released. S is also still held from the check before
    // mnk_mode was turned on, and would add A to the later cases.
    input.ReleaseAllKeys();
    for (uint32_t k : c.keys) input.KeyEvent(k, true);
    std::optional<GamepadState> s = input.GetState(0);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->buttons, c.buttons) << rex::ui::VirtualKeyToString(c.keys[0]);
    EXPECT_EQ(s->left_trigger, c.triggers);
    EXPECT_EQ(s->right_trigger, c.triggers);
  }
  EXPECT_FALSE(input.GetState(1).has_value()) << "the keyboard is player 1 only";

  // Merged with player 1's controller; stick keys deflect fully; the guide
  // key does nothing; a name no key has is ignored.
  Plug(1, "Pad", "g");
  // The controller supplies B and a partial left_x, the keyboard A and a full left_y. Buttons are
  // combined bit by bit, and an axis no key drives keeps the controller's value, so 1000 survives
  // beside 32767.
  GamepadState held = Pressed(buttons::kB);
  held.left_x = 1000;
  input.ControllerState(1, held);
  cvar::SetFlagByName("keybind_lstick_up", "I, nosuchkey");
  cvar::SetFlagByName("keybind_guide", "G");
  input.ReleaseAllKeys();
  input.KeyEvent(kS, true);
  input.KeyEvent('I', true);
  input.KeyEvent('G', true);
  GamepadState merged = *input.GetState(0);
  EXPECT_EQ(merged.buttons, buttons::kA | buttons::kB);
  EXPECT_EQ(merged.left_x, 1000);
  EXPECT_EQ(merged.left_y, 32767);
  input.KeyEvent(kS, false);
  EXPECT_EQ(input.GetState(0)->buttons, buttons::kB);

  // While the interface's input is blocked the pads rest, still connected.
  input.AddUIInputBlocker();
  // Blockers are counted: two adds and one remove leave one in force, so input stays blocked until
  // the second remove.
  input.AddUIInputBlocker();
  input.RemoveUIInputBlocker();
  EXPECT_TRUE(input.ui_input_blocked());
  EXPECT_EQ(*input.GetState(0), GamepadState{});
  input.RemoveUIInputBlocker();
  EXPECT_FALSE(input.ui_input_blocked());
  // B is back without a new ControllerState call, so blocking hides the stored state and does not
  // clear it.
  EXPECT_EQ(input.GetState(0)->buttons, buttons::kB);
}

TEST_F(InputTest, RumbleHoldsUntilTheNextSendAndIsRenewed) {
  using Clock = InputSystem::Clock;
  const Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(input.TakeRumbleCommands(t0).empty()) << "no controller";
  Plug(7, "Pad", "g");
  input.TakeRumbleCommands(t0);  // the new controller starts still
  input.SetVibration(0, 1000, 2000);
  std::vector<InputSystem::RumbleCommand> sent = input.TakeRumbleCommands(t0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].device, 7);
  EXPECT_EQ(sent[0].left, 1000);
  EXPECT_EQ(sent[0].right, 2000);
  // Each command must outlast the renewal interval; otherwise the motors would pause before the
  // next one arrived.
  EXPECT_GT(sent[0].duration, InputSystem::kRumbleRenewal);
  EXPECT_TRUE(input.TakeRumbleCommands(t0 + 100ms).empty()) << "nothing new yet";
  input.SetVibration(0, 1000, 2000);
  EXPECT_TRUE(input.TakeRumbleCommands(t0 + 200ms).empty()) << "the same speeds again change nothing";
  // Renewed before the device's command runs out, for as long as they hold.
  for (auto t = t0 + InputSystem::kRumbleRenewal; t < t0 + 5s; t += InputSystem::kRumbleRenewal) {
    sent = input.TakeRumbleCommands(t);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].left, 1000);
  }
  // Stopped once, then nothing more.
  input.SetVibration(0, 0, 0);
  // The stop is a change of speed, so it goes out as one command with zero speeds and zero
  // duration. Zero speed needs no renewal, so nothing follows even at 60 s.
  sent = input.TakeRumbleCommands(t0 + 6s);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].left, 0);
  EXPECT_EQ(sent[0].duration.count(), 0);
  EXPECT_TRUE(input.TakeRumbleCommands(t0 + 60s).empty());
}

TEST_F(InputTest, EveryDefaultKeyNameRoundTrips) {
  for (const auto& [flag, keys] : kDefaultKeys) {
    std::string text = keys;
    size_t at = 0;
    while (at <= text.size()) {
      // With no comma left, find returns npos and min turns it into the text's length. For
      // "S,Return" end is 1, then 8; at becomes 9, past the size of 8, and the loop ends.
      size_t end = std::min(text.find(',', at), text.size());
      std::string name = text.substr(at, end - at);
      uint32_t code = rex::ui::StringToVirtualKey(name);
      EXPECT_NE(code, 0u) << name;
      EXPECT_EQ(rex::ui::VirtualKeyToString(code), name);
      at = end + 1;
    }
  }
  // The d-pad presets' keys, and the rules for letters and digits.
  for (const char* name : {"Numpad8", "Numpad2", "Numpad4", "Numpad6", "I", "K", "J", "L", "7", "F12"}) {
    EXPECT_EQ(rex::ui::VirtualKeyToString(rex::ui::StringToVirtualKey(name)), name);
  }
  EXPECT_EQ(rex::ui::StringToVirtualKey("return"), 0x0Du);
  EXPECT_EQ(rex::ui::StringToVirtualKey("NoSuchKey"), 0u);
  EXPECT_EQ(rex::ui::VirtualKeyToString(0xFF), "");
  // Every code's name, in either case, reads back as that code; what the
  // rules never write reads as no key.
  for (uint32_t code = 1; code < 0x100; ++code) {
    // Codes without a name give an empty string and are skipped. Two codes sharing a name would
    // fail here, because the name can read back as only one of them.
    const std::string name = rex::ui::VirtualKeyToString(code);
    if (name.empty()) continue;
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(rex::ui::StringToVirtualKey(name), code) << name;
    EXPECT_EQ(rex::ui::StringToVirtualKey(lower), code) << lower;
  }
  // Near misses must not be read as the key they resemble: F0 and F25 lie just outside F1 to F24,
  // F01 has a leading zero, and F1x and Returns have extra characters.
  for (const char* name : {"", ",", "F0", "F25", "F01", "F1x", "Numpad", "Numpad10", "Numpad-1", "Returns", "Num"}) {
    EXPECT_EQ(rex::ui::StringToVirtualKey(name), 0u) << name;
  }
}

// The console's pad read and rumble set over the runtime's input system.
class InputPadReadTest : public InputTest {
 protected:
  InputPadReadTest() {
    zt::console::input_state().Reset();
    set_input_system(&input);
    ctx.memory = &memory;
    buffer = memory.heap().Allocate(16);
  }
  // The pointer is cleared here because the base class destroys `input` afterwards; left set, it
  // would dangle into the next test.
  ~InputPadReadTest() override {
    set_input_system(nullptr);
    zt::console::input_state().Reset();
  }
  std::vector<uint8_t> Read(uint32_t port, uint32_t* result) {
    memory.Fill(buffer, 0xEE, 16);
    *result = zt::console::SysInputGetState(ctx, port, buffer);
    std::vector<uint8_t> b(16);
    memory.ReadBytes(buffer, b.data(), 16);
    return b;
  }
  Memory memory;
  PPCContext ctx;
  uint32_t buffer = 0;
};

TEST_F(InputPadReadTest, PadStateBytesForATableOfStates) {
  Plug(3, "Pad", "g");
  struct Case {
    GamepadState state;
    std::vector<uint8_t> bytes;  // +4 onwards, big-endian
  };
  GamepadState full;
  // A is 0x1000, d-pad up 0x0001 and start 0x0010, together 0x1011, hence the bytes 0x10, 0x11.
  // The sticks are two's complement, so -32768 is 0x8000 and -1 is 0xFFFF; 256 gives 0x01, 0x00,
  // which would show swapped bytes.
  full.buttons = buttons::kA | buttons::kDpadUp | buttons::kStart;
  full.left_trigger = 255;
  full.right_trigger = 1;
  full.left_x = -32768;
  full.left_y = 32767;
  full.right_x = 256;
  full.right_y = -1;
  const Case cases[] = {
      {GamepadState{}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {full, {0x10, 0x11, 0xFF, 0x01, 0x80, 0x00, 0x7F, 0xFF, 0x01, 0x00, 0xFF, 0xFF}},
  };
  uint32_t packet = 0;
  for (const Case& c : cases) {
    input.ControllerState(3, c.state);
    uint32_t result = 1;
    std::vector<uint8_t> b = Read(0, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.end()), c.bytes);
    uint32_t now = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    EXPECT_GT(now, packet) << "a new state, a new packet";
    packet = now;
  }
  uint32_t result = 0;
  std::vector<uint8_t> same = Read(0, &result);
  EXPECT_EQ(uint32_t(same[3]), packet & 0xFF) << "the same state keeps its packet";
  // No pad on the other ports: the not-connected code, the buffer untouched.
  std::vector<uint8_t> none = Read(1, &result);
  EXPECT_EQ(result, zt::console::kPadNotConnected);
  EXPECT_EQ(none, std::vector<uint8_t>(16, 0xEE));
  Read(7, &result);
  EXPECT_EQ(result, zt::console::kPadNotConnected);

  // The rumble set reaches the player's controller.
  uint32_t vibration = memory.heap().Allocate(4);
  memory.Write<uint16_t>(vibration, 0x1234);
  memory.Write<uint16_t>(vibration + 2, 0x5678);
  input.TakeRumbleCommands(InputSystem::Clock::now());
  EXPECT_EQ(zt::console::SysInputSetState(ctx, 0, vibration), 0u);
  std::vector<InputSystem::RumbleCommand> sent = input.TakeRumbleCommands(InputSystem::Clock::now());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].device, 3);
  EXPECT_EQ(sent[0].left, 0x1234);
  EXPECT_EQ(sent[0].right, 0x5678);
  input.ControllerRemoved(3);
  EXPECT_EQ(zt::console::SysInputSetState(ctx, 0, vibration), zt::console::kPadNotConnected);
}

}  // namespace
}  // namespace rex::input::testing
