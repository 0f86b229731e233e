// The list's per-frame update: the effect's update, the pixel scroll's
// decay, the busy byte, and the entries trailing the selected one.
#include <gtest/gtest.h>

#include <vector>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/image_data_ui_elements.h"
#include "game/guest/screens/list_element.h"
#include "tests/guest/lists/list_fixture.h"

namespace zt::guest::testing {
namespace {

// Drives a list's update slot with a fixed step and checks what one call leaves in the list's
// fields and slides. The constructor lays the two tuning values and replaces the text effect's
// update with a recorder, so a test can see which effect was run and with what step. Follow lays
// the slides, runs one update and returns the new x values; delays are read back from the list
// afterwards. The last test skips the list and calls the follow routine on two raw slides.
class ListMotionTest : public ListTest {
 protected:
  ListMotionTest() {
    image::Lay(memory(), image::kListScrollDecay, 8.0f);
    image::Lay(memory(), image::kListFollowSpeed, 1200.0f);  // 120 a frame of 0.1 s
    Record(image::kUpdateTextEffectEntry, [this](rex::PPCContext& c) {
      // By the PowerPC calling convention r3 carries the first integer argument and f1 the first
      // float. f1 is a double, so it is narrowed to compare exactly with 0.1f.
      updated.push_back({uint32_t(c.r[3]), float(c.f[1])});
    });
  }

  void Update(uint32_t list, float step) { rex::CallVirtual<void>(ctx(), list, ui::kSlotUpdate, step); }

  // Lays the slides' {delay, x} and gives the x after one update.
  std::vector<float> Follow(uint32_t list, const std::vector<std::pair<float, float>>& slides) {
    for (size_t i = 0; i < slides.size(); ++i) {
      Slide(list, int32_t(i))->delay = slides[i].first;
      Slide(list, int32_t(i))->x = slides[i].second;
    }
    Update(list, 0.1f);
    std::vector<float> xs;
    for (size_t i = 0; i < slides.size(); ++i) xs.push_back(Slide(list, int32_t(i))->x);
    return xs;
  }

  std::vector<std::pair<uint32_t, float>> updated;
};

TEST_F(ListMotionTest, EveryUpdateRunsTheEffectDecaysTheScrollAndClearsTheBusyByte) {
  const uint32_t list = MakeList(1, 8);
  L(list)->pixelScroll = 10.0f;
  L(list)->busy = 1;
  // Differs from the element's x of 100, so a slide that was moved would show.
  Slide(list, 0)->x = 5.0f;
  Update(list, 0.1f);
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].first, EffectAddress(list));
  EXPECT_EQ(updated[0].second, 0.1f);
  EXPECT_FLOAT_EQ(float(L(list)->pixelScroll), 2.0f);  // 10 - 10 x 0.1 x 8
  EXPECT_EQ(L(list)->busy, 0);
  // With fewer than two entries no slide moves.
  EXPECT_EQ(float(Slide(list, 0)->x), 5.0f);
}

// In the third case entry 1 is selected and goes straight to 100. Entry 0 drops from 500 by the
// full 120 to 380, entry 2 needs only 40 of its 120 to reach 100, and entry 3 climbs from -100 to
// 20.
TEST_F(ListMotionTest, EntriesFollowTheirNeighboursOutwardFromTheSelection) {
  const struct {
    const char* what;
    int32_t mode, selected;
    std::vector<std::pair<float, float>> slides;
    std::vector<float> want_x;
    // In the first case only entry 1 counts down; entry 2, beyond it, keeps its whole 0.5. An
    // entry whose delay runs out still keeps its x for that frame.
    std::vector<float> want_delay;
  } cases[] = {
      // The element stands at x = 100.
      {"a lagging entry counts its delay down and stays",
       1,
       0,
       {{0, 0}, {0.5f, 0}, {0.5f, 0}},
       {100, 0, 0},
       {0, 0.4f, 0.5f}},
      {"a delay runs out at zero", 1, 0, {{0, 0}, {0.05f, 0}}, {100, 0}, {0, 0}},
      {"a step bound without overshoot, in both directions",
       1,
       1,
       {{0, 500}, {0, 0}, {0, 60}, {0, -100}},
       {380, 100, 100, 20},
       {0, 0, 0, 0}},
      {"mode 2 lines every entry up in one frame",
       2,
       2,
       {{9, 0}, {9, 50}, {9, 0}, {9, 300}, {9, -5}},
       {100, 100, 100, 100, 100},
       {9, 9, 9, 9, 9}},
      {"another mode leaves the entries", 0, 0, {{0, 0}, {0, 7}}, {100, 7}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t list = MakeList(int32_t(c.slides.size()), 8);
    L(list)->slideMode = c.mode;
    L(list)->buffered.selectedIndex = c.selected;
    EXPECT_EQ(Follow(list, c.slides), c.want_x);
    for (size_t i = 0; i < c.slides.size(); ++i)
      EXPECT_FLOAT_EQ(float(Slide(list, int32_t(i))->delay), c.want_delay[i]);
  }
}

TEST_F(ListMotionTest, ASelectionThatNamesNoEntryMovesNoSlide) {
  // Below the first index, one past the last of three entries, and far beyond.
  for (const int32_t selected : {-1, 3, 40}) {
    SCOPED_TRACE(selected);
    const uint32_t list = MakeList(3, 8);
    L(list)->buffered.selectedIndex = selected;
    EXPECT_EQ(Follow(list, {{0, 1}, {0, 2}, {0, 3}}), (std::vector<float>{1, 2, 3}));
  }
}

TEST_F(ListMotionTest, FollowingStandsAtItsEntry) {
  const uint32_t slides = Block(16);
  memory().Write<float>(slides + 4, 10.0f);
  memory().Write<float>(slides + 12, 30.0f);
  // Each slide is 8 bytes, delay then x. The first is 20 short of its neighbour's 30, so the bound
  // of 15 decides: 10 + 15 = 25.
  CallEntry<&ui::FollowNeighbourOffset>(ctx(), image::kFollowNeighbourOffsetEntry, slides, slides + 8, 1, 0.1f, 15.0f);
  EXPECT_EQ(memory().Read<float>(slides + 4), 25.0f);
}

}  // namespace
}  // namespace zt::guest::testing
