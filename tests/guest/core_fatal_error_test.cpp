// The fatal read error: shown from the calling thread off the main thread;
// on the main thread, black frames for ever while a second thread shows
// the message.
#include <atomic>
#include <chrono>
#include <thread>

#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/globals.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

// Raises fatal errors and checks which thread shows the message, what is drawn meanwhile and what
// the message says. The handler set in the constructor notes the showing thread, and the graphics
// recorder keeps the drawing calls. Tests choose the path by writing the main thread id before
// raising the error: 0 makes the caller count as another thread, while its own id leads to the
// black frame loop. Either way the guest thread ends by a ThreadExit exception, which the tests
// catch.
class FatalErrorTest : public CoreTest {
 protected:
  FatalErrorTest() {
    console::platform().set_dirty_disc_handler([this](uint32_t user) {
      shown_by = rex::kernel::CurrentThreadId();
      log.Add("dirty disc " + std::to_string(user));
    });
    render::InitGraphicsDevice(ctx());
    // Drops the calls made by the device's set-up, so the tests count only what the error path
    // draws.
    console::platform().gfx().Clear();
  }
  void SetMainThread(uint32_t id) { memory().Write<uint32_t>(image::Read(image::kMainThreadIdGlobal), id); }

  // Atomic because the handler may run on a second thread while the test polls it. Zero means not
  // shown yet.
  std::atomic<uint32_t> shown_by{0};
};

TEST_F(FatalErrorTest, OffTheMainThreadTheMessageIsShownFromTheCaller) {
  SetMainThread(0);  // as during the global constructors
  uint32_t text = Block(16);
  EXPECT_THROW(rex::Call(ctx(), image::Read(image::kRaiseFatalErrorEntry), text), rex::kernel::ThreadExit);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"dirty disc 0"}));
  EXPECT_EQ(shown_by.load(), rex::kernel::CurrentThreadId());
  // Off the main thread the error path must not touch the graphics device.
  EXPECT_TRUE(console::platform().gfx().calls().empty());
}

TEST_F(FatalErrorTest, OnTheMainThreadBlackFramesKeepTheFrontBufferRingTurning) {
  SetMainThread(console::SysGetCurrentThreadId(ctx()));
  auto* targets = memory().View<render::RenderTargets>(image::Read(image::kRenderTargetsGlobal));
  // Starting at 1 rather than 0 makes the ring's wrap from 2 to 0 fall inside the four frames.
  targets->frontBufferIndex = 1;
  // The black frame loop has no end of its own; the limit stops it with ThreadExit after four
  // frames.
  core::SetFrameLimit(4);
  EXPECT_THROW(core::FatalDiscError(ctx()), rex::kernel::ThreadExit);

  // The message comes from the second thread.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (shown_by == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // Still zero here would mean that the wait above ran out after five seconds.
  EXPECT_NE(shown_by.load(), 0u);
  EXPECT_NE(shown_by.load(), rex::kernel::CurrentThreadId());

  const uint32_t device = memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
  const double cleared = image::Read(memory(), image::kClearedFieldFloat);
  const double unit = image::Read(memory(), image::kUnitFloat);
  std::vector<console::GfxCall> calls = console::platform().gfx().Take();
  // Four frames of four calls: clear, resolve, simple present, present.
  ASSERT_EQ(calls.size(), 16u);
  // The front buffer index for each frame, going round three buffers from the start index 1.
  const uint32_t order[] = {1, 2, 0, 1};
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    uint32_t front = targets->frontBuffers[order[frame]];
    const console::GfxCall* c = &calls[4 * frame];
    EXPECT_EQ(c[0].name, "GfxClear");
    EXPECT_EQ(c[0].ints, (std::vector<uint64_t>{device, 0, 0, 15, 0, 0}));
    EXPECT_EQ(c[0].floats, (std::vector<double>{cleared}));
    EXPECT_EQ(c[1].name, "GfxResolve");
    ASSERT_EQ(c[1].ints.size(), 10u);
    EXPECT_EQ(c[1].ints[1], 256u);
    // The frame is resolved into the same front buffer that its last call presents.
    EXPECT_EQ(c[1].ints[3], front);
    EXPECT_EQ(c[1].ints[8], 255u);
    EXPECT_EQ(c[1].floats, (std::vector<double>{unit, cleared, cleared, cleared, cleared}));
    EXPECT_EQ(c[2].name, "GfxPresentSimple");
    EXPECT_EQ(c[3].name, "GfxPresent");
    EXPECT_EQ(c[3].ints, (std::vector<uint64_t>{device, front, 0}));
  }
  // Four steps on from 1 in a ring of three: (1 + 4) % 3 = 2.
  EXPECT_EQ(targets->frontBufferIndex, 2u);
}

TEST_F(FatalErrorTest, AFileOfANameThisBuildChoseSaysTheReleaseDataIsMissing) {
  struct Case {
    std::string path;
    bool chosen;
  };
  // Any name from the bank list would do; the cases need one that the build itself holds.
  const std::string bank(image::kSoundBankNames[3].text);
  const Case cases[] = {
      {std::string(image::kColourTableDataFile.text), true},
      {std::string(image::kSoundFolderPath.text) + "\\" + bank, true},  // a bank's name after its folder
      {"game:\\Content\\Songs\\track.lvl", false},                   // a name the game builds from data
      {"game:\\Content\\x" + bank, false},                             // not the whole last part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Clears the text of the case before, since a path that was not chosen must leave the message
    // empty.
    console::platform().set_dirty_disc_message("");
    // Keeps the error on the calling thread, so the message is already set when the exception
    // arrives and no wait is needed.
    SetMainThread(0);
    EXPECT_THROW(core::DamagedFileError(ctx(), c.path, "cannot be opened"), rex::kernel::ThreadExit);
    const std::string message = console::platform().dirty_disc_message();
    if (c.chosen) {
      EXPECT_NE(message.find("The game file " + c.path + " could not be read. This build has no release data"),
                std::string::npos)
          << message;
    } else {
      EXPECT_EQ(message, "");
    }
  }
}

}  // namespace
}  // namespace zt::guest::testing
