// The two element lists: adding with ids, lookup, the per-frame passes
// (over a fake element type whose class table is a set of recorders), and
// the exit-time destruction.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/crt/platform_list.h"
#include "console/crt/runtime_library.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/ui/ui_elements_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::UiElement;

// The fake type's calls, as "<slot> <id>" (its created slot: "created
// <screen list count>"; its update: "update <id> <frame step>").
std::vector<std::string>* g_calls = nullptr;
constexpr uint32_t kFakeFunctions = 0x83F00000;
uint32_t g_fake_table = 0;

// The id is the word at +284, read when the call arrives. Deletion therefore has to record it
// before the block is freed.
void Add(const char* what, rex::PPCContext& ctx, uint32_t element) {
  g_calls->push_back(std::string(what) + " " + std::to_string(ctx.memory->Read<int32_t>(element + 284)));
}

// One instance per slot: a class table entry is called with the element alone and its arguments,
// so the slot number has to be built into the function.
template <uint32_t Slot>
void FakeSlot(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t e = uint32_t(ctx.r[3]);
  switch (Slot) {
    case ui::kSlotDeletingDestruct:
      Add("delete", ctx, e);
      // Bit 0 of the second argument asks for the memory to be freed as well. The element's
      // address is returned either way, hence the early return past the shared zero result.
      if ((ctx.r[4] & 1) != 0) console::OperatorDelete(ctx, e);
      ctx.r[3] = e;
      return;
    case ui::kSlotCreated: {
      // 468 is 13 records of 36 bytes, which is where the screen list begins. Its size is recorded
      // instead of an id, because an element has no id until it joins a list. An element bound for
      // the overlay still records the screen list's size.
      const uint32_t screen = image::Read(image::kElementTypeRegistry) + 468;
      g_calls->push_back("created " + std::to_string(console::ListSize(*ctx.memory, screen)));
      break;
    }
    case ui::kSlotUpdate: {
      char step[16];
      std::snprintf(step, sizeof(step), "%.2f", ctx.f[1]);
      g_calls->push_back("update " + std::to_string(ctx.memory->Read<int32_t>(e + 284)) + " " + step);
      break;
    }
    case ui::kSlotEvent:
      // The event number is written in decimal, so 0x1234 appears as 4660.
      Add(("event " + std::to_string(uint32_t(ctx.r[4]))).c_str(), ctx, e);
      break;
    case ui::kSlotDraw:
      Add("draw", ctx, e);
      break;
    case ui::kSlotLeaving:
      Add("leaving", ctx, e);
      break;
    default:
      break;
  }
  ctx.r[3] = 0;
}

void FakeCreate(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t e = console::OperatorNew(ctx, sizeof(UiElement));
  ui::ElementBaseConstructor(ctx, e);
  // Written after the base constructor, so that the recorders are what stands at +0 when the
  // element's slots are called.
  ctx.memory->Write<uint32_t>(e, g_fake_table);
  ctx.r[3] = e;
}

void CountHook(rex::PPCContext&, uint8_t*) { g_calls->push_back("hook"); }

// Slot S answers at kFakeFunctions + 4 * S, the same address the constructor writes into entry S
// of the fake class table.
template <uint32_t... S>
void RegisterFakeSlots(rex::FunctionTable& table, std::integer_sequence<uint32_t, S...>) {
  (table.Register(kFakeFunctions + 4 * S, &FakeSlot<S>), ...);
}

class UiElementListsTest : public UiElementTest {
 protected:
  // The order matters: registration fills in every type's creator, so type 0's can be replaced
  // only afterwards. The creator's address, 0x80 past the first slot's, stays clear of the slots
  // while there are no more than 32 of them.
  UiElementListsTest() {
    g_calls = &calls;
    Register();
    // Type 0 is the fake type: its creator and its class table of recorders.
    RegisterFakeSlots(env().functions(), std::make_integer_sequence<uint32_t, ui::kElementSlotCount>{});
    env().functions().Register(kFakeFunctions + 0x80, &FakeCreate);
    g_fake_table = Block(4 * ui::kElementSlotCount);
    for (uint32_t s = 0; s < ui::kElementSlotCount; ++s) {
      memory().Write<uint32_t>(g_fake_table + 4 * s, kFakeFunctions + 4 * s);
    }
    reg()->types[0].creator = kFakeFunctions + 0x80;
  }
  // The hook and g_calls outlive the test, while the vector does not, so both are reset before the
  // members are destroyed.
  ~UiElementListsTest() override {
    ui::kElementCountHook.Install(nullptr);
    g_calls = nullptr;
  }

  uint32_t AddFake() { return ui::AddElementToRoot(ctx(), registry(), 0); }

  std::vector<std::string> calls;
};

TEST_F(UiElementListsTest, IdsCountUpPerListAndRestartOnlyWhenTheListIsCleared) {
  ui::ClearElementList(ctx(), screen());
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(El(AddFake())->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
  // Deleting empties the list but keeps its next id: after 0, 1 and 2 the following element gets
  // 3. Only the clearing below brings the count back to 0.
  ui::DeleteListElements(ctx(), screen());
  EXPECT_EQ(console::ListSize(memory(), screen()), 0u);
  EXPECT_EQ(El(AddFake())->id, 3);
  ui::ClearElementList(ctx(), screen());
  EXPECT_EQ(El(AddFake())->id, 0);
  // Slot 1 ran before the element joined the list, each time.
  EXPECT_EQ(calls[0], "created 0");
  EXPECT_EQ(calls[1], "created 1");
  EXPECT_EQ(calls[2], "created 2");
  // The three creations come first, so the fourth record is the first deletion, that of the list's
  // front element.
  EXPECT_EQ(calls[3], "delete 0");
}

TEST_F(UiElementListsTest, TheRootsScriptPendingByteChoosesTheListForAddingAndLookup) {
  const uint32_t on_screen = AddFake();
  root()->scriptPending = 1;
  const uint32_t on_overlay = AddFake();
  // The overlay counts for itself, so both lists now hold an element with id 0, and the lookup by
  // id has to pick the right one.
  EXPECT_EQ(El(on_overlay)->id, 0);
  EXPECT_EQ(console::ListValues(memory(), overlay()), std::vector<uint32_t>{on_overlay});
  EXPECT_EQ(ui::FindElementById(ctx(), registry(), 0), on_overlay);
  EXPECT_EQ(ui::FindElementById(ctx(), registry(), 1), 0u);
  calls.clear();
  // Discarding tells the overlay's elements they are leaving, deletes them and clears the pending
  // byte, which turns the next lookup back to the screen list.
  ui::DiscardPendingElements(ctx(), registry());
  EXPECT_EQ(calls, (std::vector<std::string>{"leaving 0", "delete 0"}));
  EXPECT_EQ(root()->scriptPending, 0);
  EXPECT_EQ(console::ListSize(memory(), overlay()), 0u);
  EXPECT_EQ(ui::FindElementById(ctx(), registry(), 0), on_screen);
  // The overlay's next id stays.
  root()->scriptPending = 1;
  EXPECT_EQ(El(AddFake())->id, 1);
}

TEST_F(UiElementListsTest, LookupFindsTheFirstOfTwoEqualIds) {
  const uint32_t first = AddFake();
  const uint32_t second = AddFake();
  // Adding counts upwards and would not give the same id twice here, so the duplicates are written
  // by hand.
  El(first)->id = 7;
  El(second)->id = 7;
  EXPECT_EQ(ui::FindElementInList(ctx(), screen(), 7), first);
  EXPECT_EQ(ui::FindElementInList(ctx(), screen(), 8), 0u);
}

TEST_F(UiElementListsTest, AnInvisibleElementIsOnlyResetToldAndDeleted) {
  const uint32_t shown = AddFake();
  const uint32_t hidden = AddFake();
  for (uint32_t e : {shown, hidden}) {
    UiElement* el = El(e);
    el->trackCount = 1;
    el->tracks[0] = {};
    // These values are exact in binary, so the results can be compared for equality: one step of
    // 0.25 backwards takes 0.5 to 0.25.
    el->tracks[0].value = 0.5f;
    el->tracks[0].start = 0.0625f;
    el->tracks[0].forwards = 0;
    el->tracks[0].resettable = 1;
    el->tracks[0].mode = ui::kTrackWrap;
    el->changeMask = 0;
  }
  El(hidden)->visible = 0;
  El(hidden)->local.m[0][0] = 3.0f;
  SetFrameStep(0.25f);
  ui::kElementCountHook.Install(&CountHook);
  calls.clear();

  ui::DrawElementList(ctx(), screen());
  ui::UpdateElementLayer(ctx(), screen(), 1);
  ui::DispatchEventToElements(ctx(), screen(), 0x1234);
  // The hook runs once, before the first draw. The hidden element, id 1, is missing from all three
  // passes.
  EXPECT_EQ(calls, (std::vector<std::string>{"hook", "draw 0", "update 0 0.25", "event 4660 0"}));
  EXPECT_EQ(float(El(shown)->tracks[0].value), 0.25f);  // backwards by the step
  EXPECT_EQ(float(El(hidden)->tracks[0].value), 0.5f);   // stood still
  EXPECT_EQ(float(El(hidden)->local.m[0][0]), 3.0f);     // not rebuilt
  EXPECT_EQ(float(El(shown)->local.m[0][0]), 1.0f);

  // Resetting does reach the hidden element: both values go to their start, 0.0625, and both
  // tracks run forwards again.
  ui::ResetElementTracks(ctx(), screen());
  for (uint32_t e : {shown, hidden}) {
    EXPECT_EQ(float(El(e)->tracks[0].value), 0.0625f);
    EXPECT_EQ(El(e)->tracks[0].forwards, 1);
  }
  // A track that is not resettable keeps its value, 0.75 here, instead of returning to its start.
  El(shown)->tracks[0].resettable = 0;
  El(shown)->tracks[0].value = 0.75f;
  ui::ResetElementTracks(ctx(), screen());
  EXPECT_EQ(float(El(shown)->tracks[0].value), 0.75f);

  calls.clear();
  ui::NotifyElementsLeaving(ctx(), screen());
  ui::DeleteListElements(ctx(), screen());
  // Each pass goes through the whole list, hidden element included, so both are told before either
  // is deleted.
  EXPECT_EQ(calls, (std::vector<std::string>{"leaving 0", "leaving 1", "delete 0", "delete 1"}));
}

TEST_F(UiElementListsTest, TheScreenListIsDrawnBeforeTheOverlayListThroughTheTable) {
  AddFake();
  AddFake();
  root()->scriptPending = 1;
  AddFake();
  calls.clear();
  std::vector<uint32_t> lists;
  // The recorder stands in for the table's entry, so it has to pass the call on or no element
  // would be drawn.
  Record(image::kDrawElementList, [&](rex::PPCContext& c) {
    lists.push_back(uint32_t(c.r[3]));
    ui::DrawElementList(c, uint32_t(c.r[3]));
  });
  ui::DrawRootElements(ctx(), registry());
  EXPECT_EQ(lists, (std::vector<uint32_t>{screen(), overlay()}));
  // The last "draw 0" is the overlay's element, whose ids start at 0 again.
  EXPECT_EQ(calls, (std::vector<std::string>{"draw 0", "draw 1", "draw 0"}));
}

TEST_F(UiElementListsTest, TypeNumbersOutsideTheRegistryAreRefused) {
  const uint64_t live = memory().heap().live_blocks();
  // 13 is the first number past the last type, 12. A refusal must come before any effect: no slot
  // called, no id used up (the next id is at +12) and no block left allocated.
  for (int32_t type : {13, -1, 1000}) EXPECT_EQ(ui::AddElementToRoot(ctx(), registry(), type), 0u) << type;
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(console::ListSize(memory(), screen()), 0u);
  EXPECT_EQ(memory().Read<int32_t>(screen() + 12), 0);
  EXPECT_EQ(memory().heap().live_blocks(), live);
}

TEST_F(UiElementListsTest, ExitTimeDestructionLeavesTheHeapAsBeforeRegistration) {
  // The fixture has already registered, so that is undone first to get a block count without the
  // lists and names.
  ui::ElementListsDestroy(ctx(), registry());
  const uint64_t live = memory().heap().live_blocks();
  Register();
  // Registering again has put the real creator back, so the fake one is set a second time.
  reg()->types[0].creator = kFakeFunctions + 0x80;
  AddFake();
  for (int32_t type : {2, 5, 6, 7}) ASSERT_NE(ui::AddElementToRoot(ctx(), registry(), type), 0u);
  root()->scriptPending = 1;
  AddFake();
  ui::AddElementToRoot(ctx(), registry(), 5);
  calls.clear();
  ui::ElementListsDestroy(ctx(), registry());
  // Only the two fake elements record anything. Both lists are told before either is deleted,
  // otherwise a "delete 0" would come second.
  EXPECT_EQ(calls, (std::vector<std::string>{"leaving 0", "leaving 0", "delete 0", "delete 0"}));
  EXPECT_EQ(memory().heap().live_blocks(), live);
  EXPECT_EQ(memory().Read<uint32_t>(screen() + 4), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(overlay() + 4), 0u);
  // Length 0 with capacity 15 is an empty string using its inline buffer, so the name holds no
  // heap block.
  EXPECT_EQ(uint32_t(reg()->types[6].name.capacity), 15u);
  EXPECT_EQ(uint32_t(reg()->types[6].name.length), 0u);
}

}  // namespace
}  // namespace zt::guest::testing
