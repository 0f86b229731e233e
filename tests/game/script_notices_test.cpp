// The notices of the interface scripts the game loads: the "orig:" prefix
// dropped, and the screen record's last script, pop-up base and keep list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/src/autoplay.h"
#include "game/src/modifiers.h"
#include "game/src/widescreen.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"

namespace ztr::testing {
namespace {

class ScriptNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetWidescreenState();
    log_ = std::make_unique<rex::LogCapture>();
  }
  void TearDown() override { internal::ResetWidescreenState(); }
  static widescreen::ScreenRecord Track() {
    std::lock_guard lock(widescreen::LayoutLock());
    return widescreen::UiScreenTrack();
  }
  static void Shown(const std::string& key) {
    std::lock_guard lock(widescreen::LayoutLock());
    widescreen::UiScreenTrack().shown_key = key;
  }

  rex::ManualClock clock_{5'000'000'000};
  rex::ScopedClock scoped_{clock_};
  std::unique_ptr<rex::LogCapture> log_;
};

TEST_F(ScriptNotices, TheOrigPrefixIsDroppedAndTheScriptAndItsLoadTimeAreKept) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"orig:Ingame\\GetReady", "Ingame\\GetReady"},
      {"Ingame\\GetReady_2p", "Ingame\\GetReady_2p"},
      {"orig:Ingame\\Hud", "Ingame\\Hud"},
      {"orig:orig:x", "orig:x"},
      {"orig:", ""},
  };
  for (const Case& c : cases) {
    clock_.Advance(1000);
    NoteUiScriptLoaded(c.name);
    EXPECT_EQ(Track().last_script, c.script) << c.name;
    EXPECT_EQ(Track().load_time_ns, int64_t(clock_.NowNanoseconds())) << c.name;
  }
  NoteUiScriptLoaded(nullptr);
  EXPECT_EQ(Track().last_script, "");
}

TEST_F(ScriptNotices, APopupOverAScreenRemembersThatScreenUntilTheNextScreen) {
  // Before any layout was shown a pop-up sets no base.
  NoteUiScriptLoaded("Popups\\Early");
  EXPECT_EQ(Track().popup_base, "");

  NoteUiScriptLoaded("Menus\\Main");
  Shown("Menus\\Main|4");
  KeepUiRect(0, 0, 10, 10);
  NoteUiScriptLoaded("Popups\\Confirm");
  EXPECT_EQ(Track().popup_base, "Menus\\Main|4");
  EXPECT_TRUE(log_->Contains("[ui] popup Popups\\Confirm over Menus\\Main|4: that screen's items keep their places"));
  EXPECT_EQ(Track().keep.size(), 1u);  // a pop-up keeps the screen's list

  // A second pop-up leaves the base and logs nothing.
  log_->Clear();
  Shown("Popups\\Confirm|2");
  NoteUiScriptLoaded("Popups/Second");
  EXPECT_EQ(Track().popup_base, "Menus\\Main|4");
  EXPECT_FALSE(log_->Contains("popup"));

  // A new screen clears the base and the keep list.
  NoteUiScriptLoaded("Menus\\Songs");
  EXPECT_EQ(Track().popup_base, "");
  EXPECT_TRUE(Track().keep.empty());

  // A pop-up whose shown key is itself a pop-up's sets no base.
  Shown("Popups\\Other|1");
  NoteUiScriptLoaded("Popups\\Third");
  EXPECT_EQ(Track().popup_base, "");
  // "Popupsx" is a screen, not a pop-up.
  Shown("Menus\\Songs|3");
  NoteUiScriptLoaded("PopupsX\\Thing");
  EXPECT_EQ(Track().popup_base, "");
}

TEST_F(ScriptNotices, EveryReceiverFollowsASongsScreensByTheirNamesWithoutThePrefix) {
  // A song's screens as the game loads them, some through "orig:"; the
  // play modifiers, autoplay and the screen record each see the plain name.
  ASSERT_TRUE(rex::cvar::SetFlagByName("autoplay", "true"));
  internal::ResetAutoplayState();
  struct Step {
    const char* name;
    bool in_song;
    bool autoplay_used;
    const char* popup_base;
  };
  const Step steps[] = {
      {"orig:Main\\SongSelect", false, false, ""},
      {"orig:Ingame\\GetReady_2p", true, true, ""},
      {"Ingame\\Hud", true, true, ""},
      {"orig:Popups\\Pause", true, true, "Ingame\\Hud|3"},
      {"orig:Ingame\\LevelComplete", false, true, ""},
      {"Main\\Title", false, true, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    NoteUiScriptLoaded(s.name);
    const std::string plain = std::string(s.name).starts_with("orig:") ? s.name + 5 : s.name;
    EXPECT_EQ(Track().last_script, plain);
    EXPECT_EQ(InSong(), s.in_song);
    EXPECT_EQ(AutoplayUsedInSong(), s.autoplay_used);
    EXPECT_EQ(Track().popup_base, s.popup_base);
    Shown(plain + "|3");
  }
  rex::cvar::internal::ResetSource("autoplay");
  internal::ResetAutoplayState();
}

}  // namespace
}  // namespace ztr::testing
