// The thirteen element types: what a fresh element of each holds, the
// registry that registration builds, every class table's slots, and
// deletion through slot 0.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/image_data_lists.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/ui/ui_elements_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::UiElement;

// The image's zero is laid as -0.0, so that a float the code wrote from it
// differs from memory it left alone.
constexpr uint32_t kZeroBits = 0x80000000u;
constexpr uint32_t kOneBits = 0x3F800000u;
constexpr uint8_t kDirt = 0xCD;

enum class Member { kZeroFloats, kZeroByte, kZeroWord, kColour, kQuad, kTextLook, kSentinel };
struct Check {
  Member kind;
  uint32_t offset;
  uint32_t count = 1;   // repeated count times...
  uint32_t stride = 4;  // ...this far apart
};
struct TypeCase {
  int32_t type;
  uint32_t size;
  std::vector<Check> members;
};

const std::vector<TypeCase>& Cases() {
  using M = Member;
  static const std::vector<TypeCase> cases = {
      {0, 844, {{M::kQuad, 692}}},
      {1, 764, {{M::kZeroWord, 692}, {M::kZeroWord, 696}, {M::kZeroWord, 748}}},
      {2,
       3228,
       {{M::kZeroWord, 692},
        {M::kColour, 708, 4, 16},
        {M::kZeroByte, 808, 5, 16},
        {M::kQuad, 888, 4, 152},
        {M::kZeroFloats, 1500, 36},
        {M::kZeroFloats, 3216, 3}}},
      {3, 2076, {{M::kQuad, 692, 9, 152}}},
      {4, 2160, {{M::kZeroFloats, 696, 21}, {M::kQuad, 780, 9, 152}}},
      {5,
       1476,
       {{M::kZeroWord, 692},
        {M::kZeroWord, 696},
        {M::kZeroWord, 748},
        {M::kZeroFloats, 780, 6},
        {M::kZeroFloats, 780 + 15 * 32, 6},
        {M::kZeroByte, 1312, 7, 16},
        {M::kZeroFloats, 1424, 6},
        {M::kSentinel, 1452},
        {M::kSentinel, 1464}}},
      {6, 1340, {{M::kZeroWord, 692}, {M::kTextLook, 724, 4, 32}, {M::kQuad, 868, 3, 152}, {M::kColour, 1324}}},
      {7, 5912, {}},
      {8, 808, {{M::kZeroFloats, 708, 12}, {M::kZeroFloats, 772, 9}}},
      {9, 808, {{M::kZeroFloats, 708, 12}, {M::kZeroFloats, 772, 9}}},
      {10, 1008, {{M::kQuad, 704}, {M::kQuad, 856}}},
      // Four parts of 388 bytes: their first and fourth floats, their quads.
      {11, 2248, {{M::kZeroFloats, 696, 4, 388}, {M::kZeroFloats, 708, 4, 388}, {M::kQuad, 712, 4, 388}}},
      {12, 776, {{M::kTextLook, 696}, {M::kTextLook, 728}}},
  };
  return cases;
}

class UiElementTypesTest : public UiElementTest {
 protected:
  UiElementTypesTest() {
    image::Lay(memory(), image::kUiZero, -0.0f);
    Register();
  }

  uint32_t Bits(uint32_t address) const { return memory().Read<uint32_t>(address); }

  // A fresh element in memory its creator finds dirty: the block of that
  // size is taken, soiled and given back first.
  uint32_t CreateOnDirt(int32_t type, uint32_t size) {
    const uint32_t dirty = memory().heap().Allocate(size);
    memory().Fill(dirty, kDirt, size);
    memory().heap().Free(dirty);
    const uint32_t e = Create(type);
    EXPECT_EQ(e, dirty) << "type " << type << ": the creator did not take the soiled block";
    return e;
  }

  void ExpectMember(uint32_t e, const Check& c, int32_t type) {
    for (uint32_t i = 0; i < c.count; ++i) {
      const uint32_t a = e + c.offset + i * c.stride;
      SCOPED_TRACE("type " + std::to_string(type) + " at +" + std::to_string(a - e));
      switch (c.kind) {
        case Member::kZeroFloats:
          EXPECT_EQ(Bits(a), kZeroBits);
          break;
        case Member::kZeroByte:
          EXPECT_EQ(memory().Read<uint8_t>(a), 0);
          break;
        case Member::kZeroWord:
          EXPECT_EQ(Bits(a), 0u);
          break;
        case Member::kColour:
          EXPECT_EQ(Bits(a), 0xDAFDFEEDu);
          break;
        case Member::kTextLook:
          EXPECT_EQ(memory().Read<uint8_t>(a), 0);
          EXPECT_EQ(Bits(a + 16), 0xDAFDFEEDu);
          EXPECT_EQ(memory().Read<uint8_t>(a + 1), kDirt);  // the rest is not set
          break;
        case Member::kQuad: {
          const auto* q = memory().View<ui::UiQuad>(a);
          for (const auto& v : q->vertices) {
            EXPECT_EQ(std::bit_cast<uint32_t>(float(v.x)), kZeroBits);
            EXPECT_EQ(std::bit_cast<uint32_t>(float(v.z)), kZeroBits);
          }
          EXPECT_EQ(q->style.control, 0);
          EXPECT_EQ(int32_t(q->textures[0]), 0);
          EXPECT_EQ(int32_t(q->textures[1]), 0);
          break;
        }
        case Member::kSentinel: {
          const uint32_t head = Bits(a + 4);
          ASSERT_NE(head, 0u);
          EXPECT_EQ(console::ListNext(memory(), head), head);
          EXPECT_EQ(Bits(head + 4), head);
          EXPECT_EQ(console::ListSize(memory(), a), 0u);
          break;
        }
      }
    }
  }
};

TEST_F(UiElementTypesTest, AFreshElementOfEveryTypeHoldsItsInitialValues) {
  for (const TypeCase& c : Cases()) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    ASSERT_EQ(ui::kElementTypeSizes[c.type], c.size);
    const uint32_t e = CreateOnDirt(c.type, c.size);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(memory().heap().SizeOf(e) >= c.size, true);
    EXPECT_EQ(Bits(e), image::Read(image::kElementTypeClassTables) + 0x40 * uint32_t(c.type));
    const UiElement* el = El(e);
    EXPECT_EQ(el->changeMask, 0xFF);
    EXPECT_EQ(el->trackCount, 0);
    EXPECT_EQ(el->stepCount, 0);
    EXPECT_EQ(el->enabled, 1);
    EXPECT_EQ(el->visible, 1);
    // +4..+283: the two identity matrices (from the image's one and zero),
    // every other byte 0; the block's own default colour does not survive.
    for (uint32_t at = 4; at < 284; at += 4) {
      const bool in_local = at >= 40 && at < 104;
      const bool in_second = at >= 104 && at < 168;
      if (in_local || in_second) {
        const uint32_t index = (at - (in_local ? 40 : 104)) / 4;
        EXPECT_EQ(Bits(e + at), index % 5 == 0 ? kOneBits : kZeroBits) << "+" << at;
      } else {
        EXPECT_EQ(Bits(e + at), 0u) << "+" << at;
      }
    }
    EXPECT_EQ(Bits(e + 284), 0xCDCDCDCDu);  // the id is given when the element joins a list
    for (const Check& m : c.members) ExpectMember(e, m, c.type);
    rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 1u);
  }
}

TEST_F(UiElementTypesTest, RegistrationFillsTheRecordsByTypeNumberAndMakesBothLists) {
  for (int32_t t = 0; t < ui::kElementTypeCount; ++t) {
    const ui::ElementTypeRecord& r = reg()->types[t];
    EXPECT_EQ(uint32_t(r.creator), image::Read(image::kElementCreators) + 4 * uint32_t(t));
    EXPECT_EQ(uint32_t(r.word4), 0u);
    const uint32_t name = registry() + 36 * uint32_t(t) + 8;
    EXPECT_EQ(console::StringRead(memory(), name), image::kElementTypeNames[t]->text) << t;
  }
  // The one name longer than 15 characters is on the heap.
  EXPECT_GT(uint32_t(reg()->types[ui::kBufferedPanelElementType].name.capacity), 15u);
  for (uint32_t list : {screen(), overlay()}) {
    const uint32_t head = memory().Read<uint32_t>(list + 4);
    ASSERT_NE(head, 0u);
    EXPECT_EQ(console::ListNext(memory(), head), head);
    EXPECT_EQ(console::ListSize(memory(), list), 0u);
    EXPECT_EQ(memory().Read<int32_t>(list + 12), 0);
  }
  // The names are the image's characters: a player's image reads the same.
  memory().WriteBytes(image::kElementTypeName3.address, "Qrs!", 4);  // no terminator in its place
  ui::ElementListsDestroy(ctx(), registry());
  Register();
  EXPECT_EQ(console::StringRead(memory(), registry() + 36 * 3 + 8), "Qrs");
}

TEST_F(UiElementTypesTest, EverySlotOfEveryClassTableIsCallableAndTheEmptyOnesAnswerZero) {
  const uint32_t nothing = image::Read(image::kElementNoOperation);
  // The base's and the buffered element's tables: their destructor, the
  // buffered element's selection and enabling by number, else the shared
  // operation.
  for (uint32_t table : {ui::UiElementClassTable(), ui::BufferedElementClassTable()}) {
    EXPECT_NE(memory().Read<uint32_t>(table), nothing);
    for (uint32_t s = 1; s < ui::kElementSlotCount; ++s) {
      uint32_t expected = nothing;
      if (table == ui::BufferedElementClassTable() && s == ui::kSlotSetValue) {
        expected = image::Read(image::kBufferedElementSelectByNumberEntry);
      } else if (table == ui::BufferedElementClassTable() && s == ui::kSlotSetValueWithFlag) {
        expected = image::Read(image::kBufferedElementSetEntryEnabledEntry);
      }
      EXPECT_EQ(memory().Read<uint32_t>(table + 4 * s), expected) << s;
    }
  }
  size_t shared = 0;
  for (int32_t t = 0; t < ui::kElementTypeCount; ++t) {
    const uint32_t e = Create(t);
    for (uint32_t s = 0; s < ui::kElementSlotCount; ++s) {
      const uint32_t f = Slot(e, s);
      SCOPED_TRACE("type " + std::to_string(t) + " slot " + std::to_string(s));
      if (t == ui::kQuadElementType && s == ui::kSlotDraw) {
        EXPECT_EQ(f, image::Read(image::kDrawQuadElementEntry));  // the quad element's own draw
      }
      ASSERT_NE(env().functions().Find(f), nullptr);
      if (s == ui::kSlotDeletingDestruct) continue;
      // A type's own operations take real arguments; their types' tests call them.
      if (env().functions().Find(f) != env().functions().Find(nothing)) continue;
      shared += f == nothing;
      if (f != nothing) continue;  // a type's own operation (or its entry)
      EXPECT_EQ((rex::Call<uint32_t, uint32_t, uint32_t>(ctx(), f, e, 0u)), 0u);
    }
    EXPECT_EQ(Slot(e, ui::kSlotCreated), nothing);
    EXPECT_EQ(Slot(e, ui::kSlotLeaving), nothing);
    rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 1u);
  }
  EXPECT_GT(shared, 13u * 2u);
  // The list's draw is at the game's own address.
  const uint32_t list = Create(ui::kListElementType);
  EXPECT_EQ(Slot(list, ui::kSlotDraw), 0x82094D40u);
  rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotDeletingDestruct, 1u);
}

TEST_F(UiElementTypesTest, DeletingFreesOnFlagOneAndOnlyDestroysOnFlagZero) {
  for (int32_t t = 0; t < ui::kElementTypeCount; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    const uint64_t before = memory().heap().live_blocks();
    uint32_t e = Create(t);
    EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 1u), e);
    EXPECT_EQ(memory().heap().live_blocks(), before);

    e = Create(t);
    EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 0u), e);
    EXPECT_NE(memory().heap().SizeOf(e), 0u);  // still the element's block
    EXPECT_EQ(memory().Read<uint32_t>(e), ui::UiElementClassTable());
    // Only its own members' blocks went: the text list's two sentinels.
    EXPECT_EQ(memory().heap().live_blocks(), before + 1);
    console::OperatorDelete(ctx(), e);
  }
}

TEST_F(UiElementTypesTest, TheListElementsCurrentEntryAccessorsReadTheEntryAtTheIndex) {
  const uint32_t list = Create(ui::kListElementType);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotGetValue), 0u);  // no entries yet
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotGetFlag), 0u);
  const uint32_t entries = Block(3 * 116);
  memory().Write<uint32_t>(entries + 2 * 116 + 4, 77);
  memory().Write<uint8_t>(entries + 2 * 116 + 112, 1);
  memory().Write<uint32_t>(list + 692, entries);
  memory().Write<int32_t>(list + 696, 3);
  memory().Write<uint32_t>(list + 700, 2);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotGetValue), 77u);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotGetFlag), 1u);
  // An index that names no entry answers 0.
  for (int32_t index : {3, -1}) {
    memory().Write<int32_t>(list + 700, index);
    EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotGetValue), 0u) << index;
    EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotGetFlag), 0u) << index;
  }
  memory().Write<uint32_t>(list + 692, 0);
  rex::CallVirtual<uint32_t>(ctx(), list, ui::kSlotDeletingDestruct, 1u);
}

}  // namespace
}  // namespace zt::guest::testing
