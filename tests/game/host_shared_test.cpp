// The pieces the game program's host modules share: their flags, the hook
// list, the checked console memory and the interface frame's step.
#include <gtest/gtest.h>

#include <string>

#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/widescreen.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/hook.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;

// A set is accepted in every case here, even with empty text: whatever is not one of the three
// words stores false and is not refused. The match is exact, so "TRUE" and " yes" with its leading
// space both give false.
TEST(HostFlags, BooleansTakeExactlyThreeWordsAndRefuseNothing) {
  HostFlag<bool> flag("ztr_test_bool", false, "a test flag");
  EXPECT_EQ(rex::cvar::GetFlagByName("ztr_test_bool"), "false");
  struct Case {
    const char* text;
    bool value;
  };
  // The second "yes" follows a run of false results, so the flag has to be seen turning on again.
  const Case cases[] = {{"1", true},  {"true", true}, {"yes", true}, {"on", false}, {"TRUE", false}, {" yes", false},
                        {"0", false}, {"", false},    {"yes", true}, {"2", false},  {"false", false}};
  for (const Case& c : cases) {
    EXPECT_TRUE(rex::cvar::SetFlagByName("ztr_test_bool", c.text)) << c.text;
    EXPECT_EQ(flag.get(), c.value) << c.text;
    // The flag reads back in its own spelling, not the one it was given: set to "yes" it answers
    // "true", set to "2" it answers "false".
    EXPECT_EQ(rex::cvar::GetFlagByName("ztr_test_bool"), c.value ? "true" : "false");
  }
}

// A number's text must parse to its end. "1.5x" is refused for the double and "3.5" for the
// integer, and a refused set returns false and leaves the value before it, here 1.25, in place.
TEST(HostFlags, NumbersTakeOnlyWholeNumbersAndStringsTakeAnything) {
  HostFlag<double> d("ztr_test_double", 1.25, "a test flag");
  HostFlag<int32_t> i("ztr_test_int", 7, "a test flag");
  HostFlag<std::string> s("ztr_test_text", "a:b", "a test flag");
  const auto flags = rex::cvar::ListFlags();
  for (const auto& f : flags) {
    if (f.name == "ztr_test_double") {
      // The listed default is the number printed with six decimals, so 1.25 becomes "1.250000".
      EXPECT_EQ(f.default_text, "1.250000");
      EXPECT_EQ(f.category, "ZTR");
    }
  }
  EXPECT_FALSE(rex::cvar::SetFlagByName("ztr_test_double", "1.5x"));
  EXPECT_DOUBLE_EQ(d.get(), 1.25);
  EXPECT_TRUE(rex::cvar::SetFlagByName("ztr_test_double", "-0.5"));
  EXPECT_DOUBLE_EQ(d.get(), -0.5);
  EXPECT_FALSE(rex::cvar::SetFlagByName("ztr_test_int", "3.5"));
  EXPECT_TRUE(rex::cvar::SetFlagByName("ztr_test_int", "-12"));
  EXPECT_EQ(i.get(), -12);
  EXPECT_TRUE(rex::cvar::SetFlagByName("ztr_test_text", ""));
  EXPECT_EQ(s.get(), "");
}

// The inner braces end the flag's life before the check, and its destructor takes the name out of
// the registry.
TEST(HostFlags, AFlagIsUnregisteredWhenItGoes) {
  { HostFlag<bool> flag("ztr_test_gone", true, "a test flag"); }
  EXPECT_FALSE(rex::cvar::FlagExists("ztr_test_gone"));
}

rex::HookPoint g_test_point("test point");
// Not reset anywhere, so the counts below run from the program's start.
int g_hook_runs = 0;
void TestHook(rex::PPCContext&, uint8_t*) { ++g_hook_runs; }
// This puts the pair in the list GuestHooks() returns; the test finds it there with no other
// registration.
ZTR_GUEST_HOOK(g_test_point, TestHook);

// The pair is looked up by the addresses of both point and function. Run() answers whether a hook
// ran: true once installed, then false after removal, with the count still at 1.
TEST(GuestHooks, ListedHooksAreInstalledAndTakenOff) {
  bool listed = false;
  for (const GuestHook& h : GuestHooks()) listed |= h.point == &g_test_point && h.function == &TestHook;
  EXPECT_TRUE(listed);
  zt::testing::GuestEnv env;
  InstallGuestHooks();
  EXPECT_TRUE(g_test_point.Run(env.ctx()));
  EXPECT_EQ(g_hook_runs, 1);
  UninstallGuestHooks();
  EXPECT_FALSE(g_test_point.Run(env.ctx()));
  EXPECT_EQ(g_hook_runs, 1);
}

// CheckedObjectAddress gives the address back when its whole size lies in committed memory, and 0
// otherwise, so 0 stands for "no object". The fourth case starts 8 bytes before the end and asks
// for 16, which is refused although its first half is there.
TEST(GuestMemory, AddressesFromGameMemoryAreCheckedBeforeUse) {
  zt::testing::GuestEnv env;
  env.CommitImage(0x00010000);
  const uint32_t object = rex::layout::kImageBase + 0x100;
  const uint32_t holder = rex::layout::kImageBase + 0x200;
  struct Case {
    uint32_t address;
    uint32_t size;
    uint32_t expected;
  };
  const Case cases[] = {{0, 4, 0},
                        {0xFFFF, 4, 0},
                        {object, 16, object},
                        {rex::layout::kImageBase + 0x10000 - 8, 16, 0},  // runs past the committed range
                        {0x90000000, 4, 0}};                             // never committed
  for (const Case& c : cases) {
    EXPECT_EQ(CheckedObjectAddress(env.memory(), c.address, c.size), c.expected) << std::hex << c.address;
  }
  // ReadObjectAddress checks twice: the place holding the pointer, then the object it points to.
  // The last two reads fail one check each.
  env.memory().Write<uint32_t>(holder, object);
  EXPECT_EQ(ReadObjectAddress(env.memory(), holder, 16), object);
  env.memory().Write<uint32_t>(holder, 0x90000000);
  EXPECT_EQ(ReadObjectAddress(env.memory(), holder, 16), 0u);
  EXPECT_EQ(ReadObjectAddress(env.memory(), 0x90000000, 16), 0u);
}

TEST(GuestMemory, TextRecordsAreCutToTheirSize) {
  zt::testing::GuestEnv env;
  const uint32_t records = image::Read(image::kTextRecords);
  // The commit starts at the 64 KiB boundary at or below the records, as their address need not
  // lie on one.
  ASSERT_TRUE(env.memory().Commit(records & ~0xFFFFu, 0x40000));
  WriteTextRecord(env.memory(), 3, std::string(300, 'x'));
  // One byte of the record is left for the terminating zero, so 300 characters become 255.
  EXPECT_EQ(env.memory().ReadCString(records + 3 * kTextRecordSize), std::string(255, 'x'));
  WriteTextRecord(env.memory(), 4, "short");
  EXPECT_EQ(env.memory().ReadCString(records + 4 * kTextRecordSize), "short");
}

int g_ui_frames = 0;
void FakeUiFrame(rex::PPCContext&, uint8_t*) { ++g_ui_frames; }

TEST(UiLayout, TheInterfaceFrameStoresTheBaseAndRunsTheGamesFrame) {
  zt::testing::GuestEnv env;
  env.CommitImage(0x00320000);
  const uint32_t ui_frame = image::Read(image::kUiFrame);
  env.functions().Register(ui_frame, &FakeUiFrame);
  InstallGuestOverrides(env.functions());
  internal::ResetWidescreenState();
  rex::Call(env.ctx(), ui_frame);
  EXPECT_EQ(g_ui_frames, 1);
  EXPECT_EQ(GuestMemoryBase(), env.base());
  EXPECT_DOUBLE_EQ(AspectRatio(), 16.0 / 9.0);
  // Reset again because the stored base belongs to an environment that ends with this test.
  internal::ResetWidescreenState();
}

TEST(GraphicsControls, EachValueHoldsUntilSetAgain) {
  rex::graphics::internal::ResetGraphicsControls();
  const uint64_t vertex[] = {1, 0};
  const uint64_t pixel[] = {2, 3};
  // One count serves both key arrays.
  rex::graphics::SetHiddenDraws(vertex, pixel, 2);
  rex::graphics::SetCityLighting(4.0f);
  rex::graphics::RequestDrawDump(2);
  const uint64_t generation = rex::graphics::GraphicsControlsGeneration();
  rex::graphics::SetHiddenDrawsActive(false);  // unchanged: no new state
  EXPECT_EQ(rex::graphics::GraphicsControlsGeneration(), generation);
  rex::graphics::GraphicsControlState s = rex::graphics::GraphicsControls();
  EXPECT_EQ(s.hidden_pixel_keys, (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(s.city_lighting, 4.0f);
  // Taking the request clears it, so the second call gives 0.
  EXPECT_EQ(rex::graphics::TakeDrawDumpRequest(), 2u);
  EXPECT_EQ(rex::graphics::TakeDrawDumpRequest(), 0u);
  rex::graphics::internal::ResetGraphicsControls();
}

}  // namespace
}  // namespace ztr
