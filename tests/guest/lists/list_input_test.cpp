// The list's events: steps, wraps, the busy byte, the player filter, the
// snap events, and the move sound at its entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/guest/core/progress.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_sound.h"
#include "game/guest/screens/list_element.h"
#include "tests/guest/lists/list_fixture.h"

namespace zt::guest::testing {
namespace {

// Sends named events to a list through its class table and checks the selection, the busy byte,
// the slide mode and the sounds that follow. The fixture puts a recorder at the sound entry and a
// known volume in the current progress record, so a sound shows up as one record with its
// arguments. Send and SendText fill a single guest event block that is reused for each event.
// State carries over between events sent to the same list, which the busy test depends on; the
// table-driven tests build a new list for each case.
struct Sound {
  uint32_t game, index;
  float volume;
  uint32_t options[3];
};

class ListInputTest : public ListTest {
 protected:
  ListInputTest() {
    // 0.625 is exact in binary, so the sound test can compare the volume for equality.
    memory().Write<float>(
        gameplay::CurrentProgressRecord(memory()) + uint32_t(offsetof(core::ProgressRecord, saved.volumes)), 0.625f);
    Record(image::kPlayGameSoundEntry, [this](rex::PPCContext& c) {
      sounds.push_back(
          {uint32_t(c.r[3]), uint32_t(c.r[4]), float(c.f[1]), {uint32_t(c.r[5]), uint32_t(c.r[6]), uint32_t(c.r[7])}});
    });
    event = Block(sizeof(ui::UiEvent));
  }

  // Takes the name out of the game's image, so the test does not repeat the string's spelling.
  void Send(uint32_t list, const image::String& name, float player = 0.0f) {
    SendText(list, image::Read(memory(), name), player);
  }
  void SendText(uint32_t list, const std::string& name, float player = 0.0f) {
    ui::UiEvent* e = memory().View<ui::UiEvent>(event);
    // Zeroing the whole name and copying at most one character less than its size keeps it
    // terminated and leaves no tail of an earlier, longer name. A name that is too long is cut.
    std::memset(e->name, 0, sizeof(e->name));
    std::strncpy(e->name, name.c_str(), sizeof(e->name) - 1);
    e->value1 = player;
    e->value2 = 0.0f;
    rex::CallVirtual<void>(ctx(), list, ui::kSlotEvent, event);
  }

  uint32_t event = 0;
  std::vector<Sound> sounds;
};

TEST_F(ListInputTest, StepsAndWrapsMoveTheSelectionWithOneSound) {
  // A wrap is taken only at the end it leaves from. With one entry, index 0 is both first and
  // last, so a wrap counts, with its sound and busy byte, though the selection stays 0. With no
  // entries it must be refused: the last index would be -1.
  const struct {
    const char* what;
    int32_t count, selected;
    const image::String* name;
    int32_t want_selected;
    size_t want_sounds;
    bool want_busy;
  } cases[] = {
      {"wrap to last from the first", 5, 0, &image::kListWrapToLastEvent, 4, 1, true},
      {"wrap to first from the last", 5, 4, &image::kListWrapToFirstEvent, 0, 1, true},
      {"wrap to last away from the first", 5, 2, &image::kListWrapToLastEvent, 2, 0, false},
      {"wrap to first away from the last", 5, 2, &image::kListWrapToFirstEvent, 2, 0, false},
      {"previous", 5, 2, &image::kListPreviousEvent, 1, 1, false},
      {"next", 5, 2, &image::kListNextEvent, 3, 1, false},
      {"previous on the first", 5, 0, &image::kListPreviousEvent, 0, 0, false},
      {"next on the last", 5, 4, &image::kListNextEvent, 4, 0, false},
      {"one entry: wrap to last", 1, 0, &image::kListWrapToLastEvent, 0, 1, true},
      {"one entry: wrap to first", 1, 0, &image::kListWrapToFirstEvent, 0, 1, true},
      {"one entry: next", 1, 0, &image::kListNextEvent, 0, 0, false},
      {"no entries: wrap to last", 0, 0, &image::kListWrapToLastEvent, 0, 0, false},
      {"no entries: wrap to first", 0, 0, &image::kListWrapToFirstEvent, 0, 0, false},
      {"no entries: next", 0, 0, &image::kListNextEvent, 0, 0, false},
      {"no entries: previous", 0, 0, &image::kListPreviousEvent, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sounds.clear();
    const uint32_t list = MakeList(c.count, 3);
    // Row 2 is the last of the three visible rows, so the highlight starts inside the window even
    // for entry 4.
    Select(list, c.selected, std::min(c.selected, 2));
    Send(list, *c.name);
    EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), c.want_selected);
    EXPECT_EQ(sounds.size(), c.want_sounds);
    // Only a wrap that is taken sets the byte; a single step leaves it clear.
    EXPECT_EQ(L(list)->busy != 0, c.want_busy);
    EXPECT_EQ(L(list)->slideMode, 1);
  }
}

TEST_F(ListInputTest, TheMoveSoundIsSound64AtTheProfilesVolume) {
  const uint32_t list = MakeList(5, 8);
  Send(list, image::kListNextEvent);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].game, game());
  EXPECT_EQ(sounds[0].index, 64u);
  EXPECT_EQ(sounds[0].volume, 0.625f);
  EXPECT_EQ(sounds[0].options[0], 0u);
  EXPECT_EQ(sounds[0].options[1], 0u);
  EXPECT_EQ(sounds[0].options[2], 0u);
}

TEST_F(ListInputTest, AWrapMakesTheListBusyUntilTheNextUpdate) {
  const uint32_t list = MakeList(5, 8);
  // Two steps in one frame are both taken.
  Send(list, image::kListNextEvent);
  Send(list, image::kListNextEvent);
  EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), 2);
  // Back to the first, then the wrap: the step of the same frame is ignored.
  Select(list, 0, 0);
  Send(list, image::kListWrapToLastEvent);
  Send(list, image::kListPreviousEvent);
  // Still the last of five entries: had the step been taken, this would be 3.
  EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), 4);
  // Two steps and the wrap; the ignored step makes no sound either.
  EXPECT_EQ(sounds.size(), 3u);
  // The update clears the busy byte, so the same event that was ignored above now moves the
  // selection from 4 to 3.
  rex::CallVirtual<void>(ctx(), list, ui::kSlotUpdate, 0.02f);
  Send(list, image::kListPreviousEvent);
  EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), 3);
}

TEST_F(ListInputTest, ThePlayerFilterAndTheEnabledByteGateEveryEvent) {
  // The player travels as a float in the event's first value and has to equal the filter, unless
  // the filter is -1, which lets any player through. A disabled list ignores the event even then.
  const struct {
    const char* what;
    int32_t filter;
    float player;
    bool enabled;
    bool taken;
  } cases[] = {
      {"filter 1, player 0", 1, 0.0f, true, false},
      {"filter 1, player 1", 1, 1.0f, true, true},
      {"no filter, player 3", -1, 3.0f, true, true},
      {"disabled", -1, 0.0f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sounds.clear();
    const uint32_t list = MakeList(5, 8);
    L(list)->playerFilter = c.filter;
    L(list)->buffered.base.enabled = c.enabled ? 1 : 0;
    Send(list, image::kListNextEvent, c.player);
    EXPECT_EQ(L(list)->buffered.selectedIndex == 1, c.taken);
    EXPECT_EQ(sounds.size(), c.taken ? 1u : 0u);
  }
}

TEST_F(ListInputTest, TheSnapEventsLineTheEntriesUpWithoutASound) {
  // Each event gets a new list, which starts in mode 1; on a shared one the second event would
  // pass on the 2 left by the first.
  for (const image::String* name : {&image::kListSnapEvent, &image::kListSnapAllEvent}) {
    const uint32_t list = MakeList(5, 8);
    Send(list, *name);
    EXPECT_EQ(L(list)->slideMode, 2);
    EXPECT_TRUE(sounds.empty());
  }
  // Another name does nothing.
  const uint32_t list = MakeList(5, 8);
  SendText(list, "SOMETHING_ELSE");
  EXPECT_EQ(L(list)->slideMode, 1);
  EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), 0);
}

}  // namespace
}  // namespace zt::guest::testing
