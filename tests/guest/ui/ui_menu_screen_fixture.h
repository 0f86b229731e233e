#pragma once
// A menu screen through the screen manager and the interface frame: the
// screen's script in the archive, the quad list and the sprite pool made,
// the text calls and the move sound answered by recorders (what each text
// draw showed is kept by name), and frames 16 ms apart on a manual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_gameplay.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/clock.h"
#include "tests/guest/ui/ui_screen_fixture.h"

namespace zt::guest::testing {

class UiMenuScreenTest : public UiScreenTest {
 protected:
  // The archive holds `script` as `name`, the recorders stand in place.
  void StartScreens(const std::string& name, const std::string& script) {
    Start({{name, script}});
    ui::UiQuadListInit(ctx(), image::Read(image::kUiQuadListGlobal));
    ui::UiSpritePoolInit(ctx(), image::Read(image::kUiSpritePoolGlobal));
    Record(image::kLookupTextEntry, [](rex::PPCContext& c) { c.r[3] = c.r[4]; });  // a key stands for its text
    Record(image::kFontPrepareTextEntry, [this](rex::PPCContext& c) {
      // The texts are ASCII: a 16-bit one (a page's line) starts with a zero
      // byte, a key that the lookup stand-in handed on does not.
      std::string text;
      const uint32_t at = uint32_t(c.r[5]);
      if (memory().Read<uint8_t>(at) == 0) {
        for (uint32_t p = at; memory().Read<uint16_t>(p) != 0; p += 2) text.push_back(char(memory().Read<uint16_t>(p)));
      } else {
        text = memory().ReadCString(at, 64);
      }
      prepared.push_back(text);
      c.r[3] = uint64_t(int64_t(~int32_t(prepared.size() - 1)));
    });
    Record(image::kDrawTextEntry, [this](rex::PPCContext& c) {
      const int32_t handle = int32_t(c.r[5]);
      drawn.push_back(handle < 0 && size_t(~handle) < prepared.size() ? prepared[size_t(~handle)]
                                                                      : "pool " + std::to_string(handle));
    });
    for (const auto* entry : {&image::kDrawTextVariantAEntry, &image::kDrawTextVariantBEntry}) {
      Record(*entry, [](rex::PPCContext& c) { c.f[1] = 50.0; });  // every text measures 50 wide
    }
    Record(image::kPlayGameSoundEntry, [this](rex::PPCContext& c) { sounds.push_back(uint32_t(c.r[4])); });
  }
  // The screen entered and run until it is running.
  void EnterScreen(const std::string& name) {
    SetScreenNow(name);
    for (int i = 0; i < 5 && state() != ui::kScreenRunning; ++i) Frame();
    ASSERT_EQ(state(), ui::kScreenRunning) << LogText();
  }

  // One interface frame 16 ms after the last: timer, input, screen and
  // element updates, then the draws into the quad list.
  void Frame() {
    prepared.clear();
    drawn.clear();
    clock.AdvanceMilliseconds(16);
    CallEntry<&ui::UiFrame>(ctx(), image::kUiFrame, flags());
  }
  // The element whose id the script's global `global` holds.
  uint32_t Element(const std::string& global) {
    return CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry,
                                           image::Read(image::kElementTypeRegistry), int32_t(Number(global.c_str())));
  }
  void QueueName(const image::String& name, float value1, float value2 = 0.0f) {
    Queue(image::Read(memory(), name), value1, value2);
  }
  ui::UiQuadList* Quads() const { return memory().View<ui::UiQuadList>(image::Read(image::kUiQuadListGlobal)); }
  const ui::UiQuad& QuadAt(uint32_t i) const { return memory().View<ui::UiQuad>(Quads()->quads)[i]; }
  // No interface call failed and no script raised an error.
  void ExpectNoScriptErrors() const {
    EXPECT_EQ(Logged("failed in"), 0u) << LogText();
    EXPECT_EQ(Logged("error"), 0u) << LogText();
  }

  rex::ManualClock clock{1'000'000'000ull};
  rex::ScopedClock use_clock{clock};
  std::vector<std::string> prepared, drawn;  // this frame's
  std::vector<uint32_t> sounds;              // the game sounds played
};

}  // namespace zt::guest::testing
