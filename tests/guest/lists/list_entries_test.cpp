// The buffered element's entries read from description tables, selection
// and enabling by number, the list's configure (colours, styles, the bar by
// anchor, slide states, effect) and the heap across configures, creation
// and deletion.
#include "game/guest/screens/list_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::BufferedElement;
using ui::ListElement;
using ui::ListEntry;

// Runs Lua descriptions through the code that fills list elements and compares the resulting guest
// records field by field. A test puts a table in the global `desc`; the helpers push it on the Lua
// stack, call either the entries reader or the element's configure, and check that the stack comes
// back balanced. Entry and slide arrays live on the guest heap, so leaks are looked for by
// comparing counts of live blocks at two moments. SetUp creates the Lua state first and then
// registers the element types that creation depends on.
class ListEntriesTest : public ScriptTest {
 protected:
  void SetUp() override {
    // The start-up script is empty, so it adds no globals or elements of its own to what a test
    // sets up.
    InstallArchive({{"init.lua", ""}});
    CreateState();
    ui::RegisterElementTypes(ctx(), registry());
  }

  uint32_t registry() const { return image::Read(image::kElementTypeRegistry); }
  BufferedElement* B(uint32_t e) { return memory().View<BufferedElement>(e); }
  ListElement* E(uint32_t e) { return memory().View<ListElement>(e); }
  // Reads the array's address again on each call, since a new read can replace the array; a
  // reference kept across such a read would point at the old records. The index is not checked
  // against the count.
  const ListEntry& Entry(uint32_t e, int i) {
    return *memory().View<ListEntry>(B(e)->entries + uint32_t(sizeof(ListEntry)) * uint32_t(i));
  }

  // A buffered element on the heap with the entries of the global `desc`.
  uint32_t ReadEntries(const std::string& desc, uint32_t e = 0) {
    // A description that fails to run gives 0 in place of an element, which callers must check
    // before they use the result.
    if (Run("desc = " + desc) != 0) return 0;
    // An element passed in is used as it stands and not constructed again, so the reader meets the
    // array and count of the earlier read.
    if (e == 0) {
      e = Block(sizeof(BufferedElement));
      ui::BufferedElementConstruct(ctx(), e);
    }
    // The reader finds the description on top of the stack and has to leave it there: one value
    // in, one value left. The helper then empties the stack, so that the next one starts from 0
    // and its count of 1 holds.
    lua_getglobal(L(), "desc");
    ui::ReadListEntries(ctx(), e, state());
    EXPECT_EQ(lua_gettop(L()), 1) << "the stack as found";
    lua_settop(L(), 0);
    return e;
  }

  // A list made by the construct, configured from the global `desc`.
  uint32_t NewList() {
    // The creators form a table of 4-byte guest addresses indexed by element type; the call
    // returns the new element's address.
    const uint32_t creator = image::Read(image::kElementCreators) + 4 * uint32_t(ui::kListElementType);
    return rex::Call<uint32_t>(ctx(), creator);
  }
  void Configure(uint32_t e) {
    lua_getglobal(L(), "desc");
    // Going through the class table also checks that the slot leads to the list's own configure.
    rex::CallVirtual<void>(ctx(), e, ui::kSlotConfigure, state());
    EXPECT_EQ(lua_gettop(L()), 1) << "the stack as found";
    lua_settop(L(), 0);
  }
  // The live heap blocks once Lua's garbage is collected.
  uint64_t Live() {
    // Without a full cycle first, garbage from a finished description would still be counted and
    // two readings could not be compared.
    lua_gc(L(), LUA_GCCOLLECT, 0);
    return memory().heap().live_blocks();
  }
};

// The four entries take different paths: a number as text, a string as text, no text at all, and
// strings around the limit of the 48-byte keys.
TEST_F(ListEntriesTest, EntriesAreReadFromTheEntriesTable) {
  const uint32_t e = ReadEntries(
      "{entries = {"
      "  {text = 12, number = 5, extraHeight = 2.5, flags = {true, false, true}},"
      "  {text = 'SONG_A', number = 7, text2 = 'SUB', flags = {}},"
      "  {number = 7, text2 = 3},"
      "  {text = '" +
      std::string(48, 'k') + "', text2 = '" + std::string(47, 's') +
      "', flags = 'x'},"
      "}}");
  ASSERT_NE(e, 0u) << last_error;
  ASSERT_EQ(int32_t(B(e)->entryCount), 4);
  EXPECT_EQ(int32_t(B(e)->selectedIndex), 0);
  const struct {
    int32_t text_id, number;
    std::string key, second;
    float extra;
    // Bit 0 says that a flags table was there, and flag j sets bit j: true at 1 and 3 gives 1 + 2
    // + 8 = 0b1011. A value that is not a table leaves the mask 0.
    uint32_t mask;
  } expected[] = {
      {12, 5, "", "", 2.5f, 0b1011},               // a pool index keeps the key empty
      {-1, 7, "SONG_A", "SUB", 0.0f, 1},           // an empty flags table: bit 0 only
      {0, 7, "", "", 0.0f, 0},                     // no text; a number is no second text
      {-1, 0, "", std::string(47, 's'), 0.0f, 0},  // 48 bytes do not fit: left empty
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ListEntry& entry = Entry(e, i);
    EXPECT_EQ(int32_t(entry.textId), expected[i].text_id);
    EXPECT_EQ(int32_t(entry.number), expected[i].number);
    // A key has room for 47 characters and the terminator. A longer string is dropped whole and
    // not cut, yet the text id still becomes -1, as for a string that fits.
    EXPECT_EQ(std::string(entry.textKey), expected[i].key);
    EXPECT_EQ(std::string(entry.secondTextKey), expected[i].second);
    EXPECT_EQ(float(entry.extraHeight), expected[i].extra);
    EXPECT_EQ(uint32_t(entry.flagMask), expected[i].mask);
    // Entries start enabled although their descriptions say nothing about it.
    EXPECT_EQ(entry.enabled, 1);
  }
}

// The masks match a PowerPC word shift, which takes the count modulo 64 and gives 0 for 32 to 63.
// So flag 65 lands on bit 1, flag 97 (33 modulo 64) vanishes, and flag 64 falls on bit 0, which is
// set already. A plain C++ shift of a 32-bit value by 32 or more is undefined, so the reader has
// to handle these counts itself.
TEST_F(ListEntriesTest, FlagsFrom32OnFollowTheirPositions) {
  // Flag j true alone in a table of n flags.
  const struct {
    int j, n;
    uint32_t mask;
  } cases[] = {
      {31, 31, 1u | 1u << 31}, {32, 32, 1}, {33, 33, 1}, {63, 63, 1}, {64, 64, 1}, {65, 65, 0b11}, {97, 97, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.j);
    // The other positions are filled with false and not left nil, because Lua's length of a table
    // is only certain when it has no holes.
    const std::string desc = "(function() local f = {} for i = 1, " + std::to_string(c.n) + " do f[i] = false end f[" +
                             std::to_string(c.j) + "] = true return {entries = {{flags = f}}} end)()";
    const uint32_t e = ReadEntries(desc);
    ASSERT_NE(e, 0u) << last_error;
    ASSERT_EQ(int32_t(B(e)->entryCount), 1);
    EXPECT_EQ(uint32_t(Entry(e, 0).flagMask), c.mask);
  }
}

TEST_F(ListEntriesTest, MissingAndEmptyEntriesTables) {
  uint32_t e = ReadEntries("{entries = 'none'}");
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(int32_t(B(e)->entryCount), 0);
  // A value that is not a table allocates nothing, whereas an empty table does allocate below: a
  // null address and a count of 0 are separate states.
  EXPECT_EQ(uint32_t(B(e)->entries), 0u);

  e = ReadEntries("{entries = {}}");
  EXPECT_EQ(int32_t(B(e)->entryCount), 0);
  EXPECT_NE(uint32_t(B(e)->entries), 0u) << "an array of no records";
  // The index 0 names no entry: the current-entry accessors answer 0.
  EXPECT_EQ(ui::ListElementCurrentEntryValue(ctx(), e), 0u);
  EXPECT_EQ(ui::ListElementCurrentEntryFlag(ctx(), e), 0u);

  // A read without an entries table keeps the earlier array; one with a
  // table replaces it.
  ReadEntries("{entries = {{number = 4}, {number = 9}}}", e);
  const uint32_t array = B(e)->entries;
  ReadEntries("{}", e);
  // The count drops to 0 while the address stays, so it is the count that tells whether there are
  // entries. Keeping the address also keeps the old array reachable for a later free.
  EXPECT_EQ(int32_t(B(e)->entryCount), 0);
  EXPECT_EQ(uint32_t(B(e)->entries), array);
}

TEST_F(ListEntriesTest, SelectionAndEnablingByNumberThroughTheClassTable) {
  const uint32_t e = ReadEntries("{entries = {{number = 3}, {number = 7}, {number = 7}, {number = -2}}}");
  ASSERT_NE(e, 0u) << last_error;
  // The slot takes an entry's number and stores its index: 7 gives index 1, and -2, the number of
  // the last entry, gives 3.
  auto select = [&](int32_t number) { rex::CallVirtual<void>(ctx(), e, ui::kSlotSetValue, number); };
  select(7);
  EXPECT_EQ(int32_t(B(e)->selectedIndex), 1) << "the first of two equal numbers";
  select(99);
  EXPECT_EQ(int32_t(B(e)->selectedIndex), 1) << "no match keeps the selection";
  select(-2);
  EXPECT_EQ(int32_t(B(e)->selectedIndex), 3);

  auto enable = [&](int32_t number, uint32_t flag) {
    rex::CallVirtual<void>(ctx(), e, ui::kSlotSetValueWithFlag, number, flag);
  };
  // 0x100 has a low byte of 0 and so disables. Only the first match is written, which leaves the
  // second entry numbered 7 enabled.
  enable(7, 0x100);
  EXPECT_EQ(Entry(e, 1).enabled, 0) << "only the low byte";
  EXPECT_EQ(Entry(e, 2).enabled, 1);
  // The byte is stored as it comes, 0xFF and not 1, so whoever reads `enabled` has to test for
  // non-zero.
  enable(7, 0x2FF);
  EXPECT_EQ(Entry(e, 1).enabled, 0xFF);
  // No entry has the number 5, so nothing may be cleared; entry 1 is non-zero again by now.
  enable(5, 0);
  for (int i = 0; i < 4; ++i) EXPECT_NE(Entry(e, i).enabled, 0) << i;
}

// The quad's x extent.
std::pair<float, float> XRange(const ui::UiQuad& q) {
  // Starts from vertex 0 and widens over the others, so the result does not depend on the order of
  // the corners.
  float lo = q.vertices[0].x, hi = lo;
  for (const auto& v : q.vertices) {
    lo = std::min(lo, float(v.x));
    hi = std::max(hi, float(v.x));
  }
  return {lo, hi};
}

TEST_F(ListEntriesTest, ConfigureReadsTheDescriptionAndLaysTheBarByAnchor) {
  // Several style keys differ on purpose: `normalStyle` is a string, `disabled` is a table with no
  // style in it, and the second text's style is absent. The first two must end up cleared, the
  // last one untouched.
  const std::string desc =
      "{x = 100, y = 60, width = 440, height = 300, anchor = %A%, colour = '1 2 3 4',"
      " style = {style = {shader = 1, blend = 1}},"
      " selColour = '5 6 7 8', player = 1, rowHeight = 40, barHeight = 36,"
      " text = {text = 3, y = 4, size = 20, colour = '9 10 11 12',"
      "         selectedStyle = {style = {shader = 2, blend = 3}}, normalStyle = 'not a table',"
      "         selDisabled = {style = {shader = 4}}, disabled = {}},"
      " text2X = 1, text2Y = 2, text2Z = 3, slideDelay = 0.25,"
      " left = {tex = 3}, middle = {tex = 3}, right = {tex = 3},"
      " entries = {{number = 1}, {number = 2}, {number = 3}}}";
  // The bar is 440 wide with caps of 18, and the anchor moves it as a whole: 0 to 440 for anchor
  // 0, -440 to 0 for 2, -220 to 220 for 1 and 5. The text's x is the bar's middle, as in (0 + 440)
  // / 2 = 220.
  const struct {
    int anchor;
    float text_x, left, middle, right, end;
  } cases[] = {
      {0, 220, 0, 18, 422, 440},
      {2, -220, -440, -422, -18, 0},
      {1, 0, -220, -202, 202, 220},
      {5, 0, -220, -202, 202, 220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchor);
    std::string d = desc;
    d.replace(d.find("%A%"), 3, std::to_string(c.anchor));
    ASSERT_EQ(Run("desc = " + d), 0) << last_error;
    const uint32_t e = NewList();
    ListElement* l = E(e);
    // Non-zero marks planted before the configure, so that a field it clears can be told from one
    // it leaves alone.
    l->busy = 1;
    l->styleNormal.control = 0xFF;
    l->styleSecond.control = 0xAB;
    // The common fields first, as the binding does.
    lua_getglobal(L(), "desc");
    // This has to come before the list's own configure, which takes over values from the element:
    // its corner colours for absent blocks, its style word for the three quads and its x for the
    // slide states.
    CallEntry<&ui::ConfigureElementFromTable>(ctx(), image::kConfigureElementFromTableEntry, e, state(),
                                              int32_t(ui::kListElementType));
    lua_settop(L(), 0);
    Configure(e);

    EXPECT_EQ(l->busy, 0);
    EXPECT_EQ(float(l->rowHeight), 40.0f);
    EXPECT_EQ(float(l->barHeight), 36.0f);
    EXPECT_EQ(int32_t(l->playerFilter), 1);
    // The selected colour in all four corners; the absent blocks are the
    // element's corners; the text colours parsed in the sub-table.
    const uint8_t(&own)[4][4] = l->buffered.base.colours;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(std::memcmp(l->selectedColours[i], l->selectedColours[0], 4), 0);
      EXPECT_EQ(std::memcmp(l->textColours[i], l->textColours[0], 4), 0);
      EXPECT_EQ(std::memcmp(l->selectedDisabledColours[i], own[i], 4), 0);
      EXPECT_EQ(std::memcmp(l->disabledColours[i], own[i], 4), 0);
    }
    // The blocks must also differ from one another, or matching corners would not show which key
    // each colour came from.
    EXPECT_NE(std::memcmp(l->selectedColours[0], own[0], 4), 0);
    EXPECT_NE(std::memcmp(l->textColours[0], own[0], 4), 0);
    EXPECT_NE(std::memcmp(l->textColours[0], l->selectedColours[0], 4), 0);

    // The number under the `text` key of the `text` table lands here, not in a text id.
    EXPECT_EQ(int32_t(l->styleNumber), 3);
    EXPECT_EQ(float(l->textY), 4.0f);
    EXPECT_EQ(float(l->textSize), 20.0f);
    // Shader and blend share one control word, each shifted to its own place. Where the blend is
    // left out, as with shader 4 below, its bits stay 0.
    EXPECT_EQ(l->styleSelected.control, (2 << ui::kQuadShaderShift) | (3 << ui::kQuadBlendShift));
    EXPECT_EQ(l->styleNormal.control, 0) << "not a table: cleared";
    EXPECT_EQ(l->styleSelectedDisabled.control, 4 << ui::kQuadShaderShift);
    EXPECT_EQ(l->styleDisabled.control, 0) << "a table without a style";
    EXPECT_EQ(l->styleSecond.control, 0xAB) << "absent: kept";
    EXPECT_EQ(float(l->secondOffset.x), 1.0f);
    EXPECT_EQ(float(l->secondOffset.y), 2.0f);
    EXPECT_EQ(float(l->secondOffset.z), 3.0f);

    EXPECT_EQ(int32_t(l->rowOffset), 0);
    EXPECT_EQ(float(l->pixelScroll), 0.0f);
    EXPECT_EQ(int32_t(l->slideMode), 1);
    ASSERT_EQ(int32_t(l->buffered.entryCount), 3);
    ASSERT_NE(uint32_t(l->slides), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
      // Slide states lie 8 bytes apart. Each gets the same delay, not one that grows with the
      // index, and starts at the element's own x.
      const auto* s = memory().View<ui::ListSlideState>(l->slides + 8 * i);
      EXPECT_EQ(float(s->delay), 0.25f);
      EXPECT_EQ(float(s->x), 100.0f);
    }

    EXPECT_EQ(float(l->textX), c.text_x);
    EXPECT_EQ(XRange(l->leftCap), std::make_pair(c.left, c.middle));
    EXPECT_EQ(XRange(l->middle), std::make_pair(c.middle, c.right));
    EXPECT_EQ(XRange(l->rightCap), std::make_pair(c.right, c.end));
    const ui::UiQuad* quads[3] = {&l->leftCap, &l->middle, &l->rightCap};
    for (uint32_t q = 0; q < 3; ++q) {
      EXPECT_EQ(quads[q]->style.control, l->buffered.base.textureFlags) << "the element's style block";
      EXPECT_EQ(int32_t(quads[q]->textures[0]), 3);
      for (uint32_t i = 0; i < 4; ++i) {
        // The saved copy is one flat array, 12 floats a quad and 3 a corner: corner 3 of quad 2
        // starts at 24 + 9 = 33, and its z at 35 is the last float compared.
        const auto& v = quads[q]->vertices[i];
        EXPECT_EQ(float(l->savedCorners[12 * q + 3 * i]), float(v.x));
        EXPECT_EQ(float(l->savedCorners[12 * q + 3 * i + 1]), float(v.y));
        EXPECT_EQ(float(l->savedCorners[12 * q + 3 * i + 2]), float(v.z));
      }
    }
    EXPECT_EQ(float(quads[0]->vertices[2].y) - float(quads[0]->vertices[0].y), 36.0f);

    // The effect is embedded in the list record, so its address is the element's plus an offset
    // and it needs no block of its own.
    const auto* effect = memory().View<ui::TextEffect>(e + uint32_t(offsetof(ListElement, effect)));
    EXPECT_EQ(uint32_t(effect->effectGlyphCount), image::kListEffectGlyphs);
    EXPECT_EQ(float(effect->timerRate), image::Read(memory(), image::kListEffectTimerRate));
    EXPECT_EQ(float(effect->decayRate), image::Read(memory(), image::kListEffectDecayRate));
    EXPECT_EQ(float(effect->glyphParameter), image::Read(memory(), image::kListEffectGlyphParameter));
  }
}

TEST_F(ListEntriesTest, AReconfigureResetsTheScrollAndFreesTheEarlierArrays) {
  ASSERT_EQ(Run("desc = {player = 'one', text = {text = 6, size = 18}, entries = {{number = 1}, {number = 2}}}"), 0)
      << last_error;
  const uint32_t e = NewList();
  Configure(e);
  ListElement* l = E(e);
  EXPECT_EQ(int32_t(l->playerFilter), -1) << "a text is no player";
  // Moves the list off its starting state, so that the resets checked after the second configure
  // cannot pass on values that never changed.
  l->buffered.selectedIndex = 1;
  l->rowOffset = 1;
  l->pixelScroll = 7.0f;
  l->slideMode = 2;
  // Counted after the first configure: the second one allocates a new pair of arrays, so an equal
  // count means that the old pair was released.
  const uint64_t live = Live();
  Configure(e);
  EXPECT_EQ(Live(), live) << "the earlier entry and slide arrays are freed";
  EXPECT_EQ(int32_t(l->buffered.selectedIndex), 0);
  EXPECT_EQ(int32_t(l->rowOffset), 0);
  EXPECT_EQ(float(l->pixelScroll), 0.0f);
  EXPECT_EQ(int32_t(l->slideMode), 1);

  // Without the sub-table the text fields stay; no entries: a slide array
  // of no records, and the current-entry slots answer 0.
  ASSERT_EQ(Run("desc = {entries = {}}"), 0) << last_error;
  Configure(e);
  EXPECT_EQ(int32_t(l->styleNumber), 6);
  EXPECT_EQ(float(l->textSize), 18.0f);
  EXPECT_EQ(int32_t(l->buffered.entryCount), 0);
  EXPECT_NE(uint32_t(l->slides), 0u);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotGetValue), 0u);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotGetFlag), 0u);

  // The destructor frees both arrays and leaves the base's table.
  const uint64_t configured = Live();
  // With flag 0 the element's own block is not released, which is why its fields can still be read
  // below and why the count falls by exactly 2, one for each array.
  rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 0u);
  EXPECT_EQ(uint32_t(l->slides), 0u);
  EXPECT_EQ(uint32_t(l->buffered.entries), 0u);
  EXPECT_EQ(uint32_t(l->buffered.base.vtable), ui::UiElementClassTable());
  EXPECT_EQ(Live(), configured - 2);
}

TEST_F(ListEntriesTest, CreatingAndDeletingThroughTheBindingLeavesTheHeapAsItWas) {
  // Type 6's configure reads its own description (the selector's work); a
  // table of entries reaches both types.
  for (int type : {2, 6}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(Run("desc = {type = " + std::to_string(type) +
                  ", width = 200, barHeight = 20, slideDelay = 0.5, text = {text = 1},"
                  " left = {tex = 1}, middle = {tex = 1}, right = {tex = 1},"
                  " entries = {{text = 'A', number = 1, flags = {true}}, {text = 2, number = 2}}}"),
              0)
        << last_error;
    // Elements made by the binding end up on the registry's screen list, and clearing that list is
    // what deletes them here.
    const uint32_t list = registry() + uint32_t(offsetof(ui::ElementTypeRegistry, screenList));
    // A first element reads every key once, so that the state holds them.
    ASSERT_EQ(Run("id = element.CreateElement(desc)"), 0) << last_error;
    ui::ClearElementList(ctx(), list);
    const uint64_t live = Live();
    ASSERT_EQ(Run("id = element.CreateElement(desc)"), 0) << last_error;
    ASSERT_GE(Number("id"), 0.0);
    // Shows that the create really allocated, so the equal count after the clear cannot come from
    // a create that did nothing.
    EXPECT_GT(Live(), live);
    // The list deletes its elements through slot 0 with flag 1.
    ui::ClearElementList(ctx(), list);
    EXPECT_EQ(Live(), live);
  }
}

}  // namespace
}  // namespace zt::guest::testing
