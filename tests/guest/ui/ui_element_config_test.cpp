// Configuring elements and quads from description tables built in Lua.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/guest/ui/element_config.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/ui/ui_config_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;
using UiElementConfigTest = UiConfigTest;

// Packs the four bytes in memory order with the first one highest, so an expected 0xFF102030 reads
// as the bytes FF 10 20 30.
uint32_t Bytes(const uint8_t (&b)[4]) { return uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }

// Some fields are set beforehand to tell three outcomes apart: filled from the table, cleared
// because the table lacks them (size.z, textureFlags), and left alone (id).
TEST_F(UiElementConfigTest, DescriptionFillsTheBaseFields) {
  uint32_t element = NewElement();
  E(element).size.z = 9.0f;
  E(element).textureFlags = 0x7F;
  E(element).id = 77;
  Describe(R"({type = 0, x = "12.5", y = 20, z = "3", width = 100, height = 60, anchor = 4,
               uv = {tex = 7, u = 0.25, v = 0.5, uWidth = 0.5, vHeight = 0.25},
               uvList = {{tex = 9}, {tex = 10}}, colour = "255 16"})");
  // The type comes from the last argument: 5 wins over the table's type = 0.
  Read([&] { ConfigureElementFromTable(ctx(), element, state(), 5); });
  UiElement& e = E(element);
  EXPECT_EQ(e.type, 5);
  // A numeric string converts for x and y, but z must be a number.
  EXPECT_EQ(float(e.position.x), 12.5f);
  EXPECT_EQ(float(e.position.y), 20.0f);
  EXPECT_EQ(float(e.position.z), 0.0f);
  // The home position is a second copy of the position, filled in the same read.
  EXPECT_EQ(float(e.home.x), 12.5f);
  EXPECT_EQ(float(e.home.y), 20.0f);
  EXPECT_EQ(float(e.size.x), 100.0f);
  EXPECT_EQ(float(e.size.y), 60.0f);
  EXPECT_EQ(float(e.size.z), 0.0f);
  EXPECT_EQ(e.anchor, 4);
  EXPECT_EQ(e.id, 77);
  // Only the single texture description is read, into the first set.
  const float corners[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
  // The corners run (u, v), (u + width, v), (u + width, v + height), (u, v + height). Here 0.25 +
  // 0.5 gives the right edge 0.75, and 0.5 + 0.25 the lower edge 0.75.
  EXPECT_EQ(e.uvSets[0].used, 1);
  EXPECT_EQ(e.uvSets[0].texture, 7);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(float(e.uvSets[0].uv[k][0]), corners[k][0]) << k;
    EXPECT_EQ(float(e.uvSets[0].uv[k][1]), corners[k][1]) << k;
  }
  EXPECT_EQ(e.uvSets[1].used, 0);
  // Two numbers set bytes 0 and 1 of every corner and clear the others.
  for (auto& c : e.colours) EXPECT_EQ(Bytes(c), 0xFF100000u);
  EXPECT_EQ(e.textureFlags, 0);  // no style sub-table
  EXPECT_EQ(e.trackCount, 0);
  EXPECT_EQ(e.stepCount, 0);
}

// A z that is missing or of another type is written as 0, not skipped: the 8 put there first must
// be gone, and home must follow.
TEST_F(UiElementConfigTest, ZIsReadOnlyFromANumber) {
  struct Case {
    const char* table;
    float z;
  } cases[] = {{"{z = 3}", 3.0f}, {"{z = '3'}", 0.0f}, {"{z = true}", 0.0f}, {"{}", 0.0f}};
  for (const Case& c : cases) {
    uint32_t element = NewElement();
    E(element).position.z = 8.0f;
    Describe(c.table);
    Read([&] { ConfigureElementFromTable(ctx(), element, state(), 0); });
    EXPECT_EQ(float(E(element).position.z), c.z) << c.table;
    EXPECT_EQ(float(E(element).home.z), c.z) << c.table;
  }
}

// An element has room for two texture sets, so the third and fourth entries must be dropped and
// not written past the sets. The anchor, the id and the first track's mode are checked for such an
// overrun.
TEST_F(UiElementConfigTest, ATextureListFillsTwoSetsAndIgnoresTheRest) {
  uint32_t element = NewElement();
  E(element).id = 77;
  E(element).tracks[0].mode = 9;
  Describe("{anchor = 4, uvList = {{tex = 1, u = 0.5}, {tex = 2, v = 0.25}, {tex = 3, u = 9}, {tex = 4}}}");
  Read([&] { ConfigureElementFromTable(ctx(), element, state(), 0); });
  UiElement& e = E(element);
  EXPECT_EQ(e.uvSets[0].texture, 1);
  EXPECT_EQ(float(e.uvSets[0].uv[0][0]), 0.5f);
  EXPECT_EQ(e.uvSets[1].texture, 2);
  EXPECT_EQ(float(e.uvSets[1].uv[0][1]), 0.25f);
  EXPECT_EQ(e.anchor, 4);
  EXPECT_EQ(e.id, 77);
  EXPECT_EQ(e.tracks[0].mode, 9);
  // The binding's reader fills one set on its own.
  Describe("{tex = 5, u = 0.125, uWidth = 0.25, vHeight = 1}");
  // This reader takes the address of a texture set and not of an element, so the second set's
  // address is worked out here.
  uint32_t second = element + offsetof(UiElement, uvSets) + sizeof(ElementUvSet);
  Read([&] { ReadElementParamsFromTable(ctx(), second, state()); });
  EXPECT_EQ(E(element).uvSets[1].texture, 5);
  // Corner 2 is the far one: u is 0.125 + 0.25 = 0.375, and the missing v counts as 0, which gives
  // 0 + 1 = 1.
  EXPECT_EQ(float(E(element).uvSets[1].uv[2][0]), 0.375f);
  EXPECT_EQ(float(E(element).uvSets[1].uv[2][1]), 1.0f);
  EXPECT_EQ(E(element).uvSets[0].texture, 1);
}

// Entries that are not tables are passed over without using up a track. The tables at places 1, 3,
// 4 and 5 become tracks 0 to 3, and the one at place 6 finds no room.
TEST_F(UiElementConfigTest, TracksTakeTheFirstFourTableEntries) {
  uint32_t element = NewElement();
  Describe(R"({tracks = {{mode = 1, limit = 2, start = 0.5, reset = false}, 5, {mode = 0, reset = 0}, {}, {},
                          {mode = 2}},
               steps = {{type = 0, track = 1}}})");
  Read([&] { ConfigureElementFromTable(ctx(), element, state(), 0); });
  UiElement& e = E(element);
  ASSERT_EQ(e.trackCount, 4);
  EXPECT_EQ(e.tracks[0].mode, 1);
  EXPECT_EQ(float(e.tracks[0].limit), 2.0f);
  EXPECT_EQ(float(e.tracks[0].start), 0.5f);
  // The start value is also the track's first current value, so an animation begins at 0.5 and not
  // at 0.
  EXPECT_EQ(float(e.tracks[0].value), 0.5f);
  EXPECT_EQ(e.tracks[0].forwards, 1);
  EXPECT_EQ(e.tracks[0].resettable, 0);
  // A reset that is not a boolean counts as absent: true.
  EXPECT_EQ(e.tracks[1].mode, 0);
  EXPECT_EQ(e.tracks[1].resettable, 1);
  EXPECT_EQ(e.tracks[3].mode, 0);
  // The sixth entry (the fifth table) changed nothing; the step found tracks.
  EXPECT_EQ(e.stepCount, 1);
  EXPECT_EQ(e.steps[0].track, 1);
}

// The same six numbers are offered to each kind, and the kind decides which are stored and whether
// they are scaled. Kinds 0 and 4 take them as they are, kind 5 multiplies them by the image's
// angle factor, kind 7 takes x and y, and kind 8 takes none.
TEST_F(UiElementConfigTest, StepsAreReadByKind) {
  const char* numbers = "fromX = 1, fromY = 2, fromZ = 3, toX = 4, toY = 5, toZ = 6";
  float factor = image::Read(memory(), image::kStepAngleFactor);
  struct Case {
    int kind;
    float from[3], to[3];
  } cases[] = {
      {0, {1, 2, 3}, {4, 5, 6}},
      {4, {1, 2, 3}, {4, 5, 6}},
      {5, {1 * factor, 2 * factor, 3 * factor}, {4 * factor, 5 * factor, 6 * factor}},
      {7, {1, 2, -1}, {4, 5, -1}},  // only x and y
      {8, {-1, -1, -1}, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    uint32_t element = NewElement();
    // The -1 marks a value the reader did not write, which a zero could not do.
    for (int i = 0; i < 3; ++i) E(element).steps[0].from[i] = E(element).steps[0].to[i] = -1.0f;
    Describe("{type = " + std::to_string(c.kind) + ", when = 3, start = 0.5, duration = 2, track = 260, " + numbers +
             "}");
    // Going by its effect, this reader takes one step description from the stack top and appends
    // it to the element's steps.
    Read([&] { ReadElementStyleFromTable(ctx(), element, state()); });
    const TransformStep& s = E(element).steps[0];
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.condition, 3);
    EXPECT_EQ(float(s.startTime), 0.5f);
    EXPECT_EQ(float(s.duration), 2.0f);
    // 260 is 0x104, and the field is one byte wide, so 4 is what remains. The index is not checked
    // against the number of tracks here.
    EXPECT_EQ(s.track, 4) << "the index's low byte";
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(float(s.from[i]), c.from[i]) << c.kind << " " << i;
      EXPECT_EQ(float(s.to[i]), c.to[i]) << c.kind << " " << i;
    }
    // The first step on an element without tracks brings a clamp track.
    const ElementTrack& t = E(element).tracks[0];
    EXPECT_EQ(E(element).trackCount, 1);
    EXPECT_EQ(t.mode, kTrackClamp);
    EXPECT_EQ(float(t.limit), image::Read(memory(), image::kMinutesToSeconds));
    EXPECT_EQ(float(t.value), 0.0f);
    EXPECT_EQ(t.forwards, 1);
    EXPECT_EQ(t.resettable, 1);
  }
}

// Both kinds use the keys c0 and c1, but kind 2 reads colour texts into the colour bytes and kind
// 3 reads numbers into the first from and to values.
TEST_F(UiElementConfigTest, ColourAndAlphaStepsReadTheirTwoValues) {
  uint32_t element = NewElement();
  // Two tracks are declared beforehand, so the reader must not put its default clamp track over
  // them.
  E(element).trackCount = 2;
  E(element).tracks[0].mode = 1;
  std::memset(E(element).steps[0].endColour, 0xAB, 4);
  Describe("{type = 2, c0 = '255 16 32 48'}");  // no end colour
  Read([&] { ReadElementStyleFromTable(ctx(), element, state()); });
  Describe("{type = 3, c0 = 0.25, c1 = 0.75}");
  Read([&] { ReadElementStyleFromTable(ctx(), element, state()); });
  UiElement& e = E(element);
  EXPECT_EQ(Bytes(e.steps[0].startColour), 0xFF102030u);
  // The missing c1 leaves the end colour as it was, and the 0xAB bytes make that visible.
  EXPECT_EQ(Bytes(e.steps[0].endColour), 0xABABABABu);
  EXPECT_EQ(float(e.steps[1].from[0]), 0.25f);
  EXPECT_EQ(float(e.steps[1].to[0]), 0.75f);
  // Tracks that were there stay as they were.
  EXPECT_EQ(e.trackCount, 2);
  EXPECT_EQ(e.tracks[0].mode, 1);
}

// Six steps fit. The limit has to hold both for a list and for a single step appended later, since
// a seventh would be written past the array.
TEST_F(UiElementConfigTest, TheSeventhStepIsNotRead) {
  uint32_t element = NewElement();
  Describe("{steps = {{}, {}, {}, {}, {}, {type = 6}, {type = 1}}}");
  Read([&] { ConfigureElementFromTable(ctx(), element, state(), 7); });
  EXPECT_EQ(E(element).stepCount, 6);
  EXPECT_EQ(E(element).steps[5].kind, 6);
  Describe("{type = 1}");
  Read([&] { ReadElementStyleFromTable(ctx(), element, state()); });
  EXPECT_EQ(E(element).stepCount, 6);
  EXPECT_EQ(E(element).type, 7);
  // A step entry that is not a table adds nothing.
  uint32_t other = NewElement();
  Describe("5");
  Read([&] { ReadElementStyleFromTable(ctx(), other, state()); });
  EXPECT_EQ(E(other).stepCount, 0);
}

// The two parsers order their results differently. For "255 16 32 48" the word holds 16, 32 and 48
// in its upper bytes and the first number, 255, lowest; the colour bytes keep the order of the
// text. An unreadable text clears the colour, but an empty one leaves it.
TEST_F(UiElementConfigTest, ColourTexts) {
  struct Case {
    const char* text;
    uint32_t word;    // UiColourFromText
    uint32_t bytes;   // ParseColourText, 0xEEEEEEEE: left as it was
  } cases[] = {
      {"255 16 32 48", 0x102030FF, 0xFF102030},
      {"1 2", 0x02000001, 0x01020000},
      {"256 0 0 0", 0x00000100, 0x00000000},  // unmasked in the word, low bytes in the colour
      {"x", 0, 0},
      {"", 0, 0xEEEEEEEE},
  };
  uint32_t out = Block(16);
  for (const Case& c : cases) {
    uint32_t text = GuestText(c.text);
    UiColourFromText(ctx(), out, text);
    EXPECT_EQ(memory().Read<uint32_t>(out), c.word) << c.text;
    memory().Fill(out, 0xEE, 16);
    ParseColourText(ctx(), out, text);
    EXPECT_EQ(memory().Read<uint32_t>(out), c.bytes) << c.text;
    memory().Fill(out, 0xEE, 16);
    // The wrapper sets four colours in a row, one for each corner, so the whole 16 bytes are
    // compared.
    ParseColourWrapper(ctx(), out, text);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(memory().Read<uint32_t>(out + 4 * k), c.bytes) << c.text;
  }
  memory().Fill(out, 0xEE, 16);
  // A null text address must be accepted and leave the destination as it was.
  ParseColourWrapper(ctx(), out, 0);
  EXPECT_EQ(memory().Read<uint32_t>(out + 12), 0xEEEEEEEEu);
  // An empty colour in a description leaves the element's colours.
  uint32_t element = NewElement();
  std::memset(E(element).colours, 0x5A, 16);
  Describe("{colour = ''}");
  Read([&] { ConfigureElementFromTable(ctx(), element, state(), 0); });
  EXPECT_EQ(Bytes(E(element).colours[3]), 0x5A5A5A5Au);
}

// The control byte packs several fields, so a new shader or blend must replace its own bits and
// keep the kind bits, here 0x03. Missing keys keep their old values, but a missing sub-table
// clears the whole byte.
TEST_F(UiElementConfigTest, StyleSubTable) {
  uint32_t style = Block(16);
  memory().Write<uint8_t>(style, 0x03);  // kind bits
  memory().Write<uint32_t>(style + 8, 0x11111111);
  memory().Write<uint32_t>(style + 12, 0x22222222);
  Describe("{style = {shader = 9, blend = 8, colour0 = '255 16 32 48', colour1 = 5}}");
  Read([&] { ReadTableVec3(ctx(), style, state()); });
  // The numbers are cut to their fields: 9 is stored as 1 and 8 as 0, with no bit running over
  // into a neighbour.
  EXPECT_EQ(memory().Read<uint8_t>(style), 0x03 | 1 << kQuadShaderShift);  // pair 1, blend 0
  EXPECT_EQ(memory().Read<uint32_t>(style + 4), 0x102030FFu);
  EXPECT_EQ(memory().Read<uint32_t>(style + 8), 0x11111111u);  // a number is not a colour text
  EXPECT_EQ(memory().Read<uint32_t>(style + 12), 0x22222222u);
  // Only the blend is given, so the shader bits from the read before must survive it.
  Describe("{style = {blend = 2}}");
  Read([&] { ReadTableVec3(ctx(), style, state()); });
  EXPECT_EQ(memory().Read<uint8_t>(style), 0x03 | 1 << kQuadShaderShift | 2 << kQuadBlendShift);
  // Without the sub-table only the control byte is cleared.
  Describe("{style = 'no'}");
  Read([&] { ReadTableVec3(ctx(), style, state()); });
  // The value is a string and not a table, so the kind bits go as well, while the colours keep
  // what the first read stored.
  EXPECT_EQ(memory().Read<uint8_t>(style), 0);
  EXPECT_EQ(memory().Read<uint32_t>(style + 4), 0x102030FFu);
}

// The corners come from the origin and the size, 10 + 100 = 110 across and 20 + 50 = 70 down, and
// take the origin's z. The texture window does not depend on the size: with 0 by 0 the corners
// coincide but u and v still span it.
TEST_F(UiElementConfigTest, QuadFromATextureWindow) {
  struct Case {
    float width, height;
    float x[4], y[4];
  } cases[] = {
      {100, 50, {10, 110, 110, 10}, {20, 20, 70, 70}},
      {0, 0, {10, 10, 10, 10}, {20, 20, 20, 20}},  // all on the origin, the window still spans
  };
  uint32_t origin = Block(12);
  memory().Write<float>(origin, 10.0f);
  memory().Write<float>(origin + 4, 20.0f);
  memory().Write<float>(origin + 8, 5.0f);
  const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
  for (const Case& c : cases) {
    uint32_t quad = Block(sizeof(UiQuad));
    Describe("{quad = {u = 0.25, v = 0.5, uWidth = 0.5, vHeight = 0.25, tex = 3}}");
    Read([&] { ConfigureQuadFromTable(ctx(), quad, state(), "quad", origin, c.width, c.height); });
    const UiQuad& q = *memory().View<UiQuad>(quad);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(float(q.vertices[k].x), c.x[k]) << k;
      EXPECT_EQ(float(q.vertices[k].y), c.y[k]) << k;
      EXPECT_EQ(float(q.vertices[k].z), 5.0f) << k;
      EXPECT_EQ(float(q.vertices[k].u0), uv[k][0]) << k;
      EXPECT_EQ(float(q.vertices[k].v0), uv[k][1]) << k;
    }
    EXPECT_EQ(q.textures[0], 3);
  }
  // Without the sub-table the quad stays as it was.
  uint32_t quad = Block(sizeof(UiQuad));
  // The pattern covers the quad, so a write made before the missing sub-table is noticed would
  // show.
  memory().Fill(quad, 0xCD, sizeof(UiQuad));
  Describe("{other = {}}");
  Read([&] { ConfigureQuadFromTable(ctx(), quad, state(), "quad", origin, 1, 1); });
  EXPECT_EQ(memory().Read<uint32_t>(quad), 0xCDCDCDCDu);
  EXPECT_EQ(memory().Read<uint32_t>(quad + offsetof(UiQuad, textures)), 0xCDCDCDCDu);
}

// Points are row vectors, so the translation sits in the last row. Corner 2 starts at (10, 20, 0),
// as the origin block stays zero: x becomes 20 + 1 = 21, y becomes 10 + 2 = 12 and z becomes 3.
// Its texture corner is 0.5 + 2 = 2.5 and 0.25 + 4 = 4.25.
TEST_F(UiElementConfigTest, TransformedQuadMovesByTheTransform) {
  uint32_t quad = Block(sizeof(UiQuad));
  uint32_t origin = Block(12);
  uint32_t transform = Block(64);
  // Axes swapped (x along y), moved by (1, 2, 3).
  const float m[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) memory().Write<float>(transform + 16 * r + 4 * c, m[r][c]);
  DrawTransformedQuad(ctx(), quad, origin, transform, 10, 20, 0.5f, 0.25f, 2.0f, 4.0f);
  const UiQuad& q = *memory().View<UiQuad>(quad);
  EXPECT_EQ(float(q.vertices[2].x), 21.0f);  // y 20 onto x, plus 1
  EXPECT_EQ(float(q.vertices[2].y), 12.0f);
  EXPECT_EQ(float(q.vertices[2].z), 3.0f);
  EXPECT_EQ(float(q.vertices[2].u0), 2.5f);
  EXPECT_EQ(float(q.vertices[2].v0), 4.25f);
  EXPECT_EQ(q.style.control, 0);
}

// No script is running here, so there is no outer protected call to take the error. The reader has
// to catch and log it itself and bring the stack back to its old height. The type is stored even
// though no field could be read.
TEST_F(UiElementConfigTest, ALuaErrorInADescriptionIsLoggedAndLeavesTheStack) {
  uint32_t element = NewElement();
  Describe("setmetatable({}, {__index = function() error('no such field') end})");
  Read([&] { ConfigureElementFromTable(ctx(), element, state(), 3); });
  EXPECT_TRUE(capture.Contains("no such field"));
  EXPECT_EQ(E(element).type, 3);
}

// The binding is a plain function given as a template argument and cannot capture anything, so the
// element's address reaches it through this global.
uint32_t g_configured = 0;
int ConfigureBinding(rex::PPCContext& ctx, lua_State* L) {
  // The reader expects the description at the stack top, so extra arguments are dropped; with none
  // given, nil takes its place.
  lua_settop(L, 1);
  ConfigureElementFromTable(ctx, g_configured, script::GuestAddressOf(*ctx.memory, L), 0);
  return 0;
}

// Called from a script, the reader must not swallow the error: pcall inside the script has to see
// it, and the script goes on. The first call adds one step, which makes it visible if the failing
// call touches the steps.
TEST_F(UiElementConfigTest, InsideAScriptAnErrorReachesTheScriptsProtectedCall) {
  g_configured = NewElement();
  lua_register(L(), "configure", &script::Trampoline<&ConfigureBinding>);
  // The guest stack pointer is noted here because the error skips the normal returns of the guest
  // calls, and it must be back at this value afterwards.
  uint64_t r1 = ctx().r[1];
  ASSERT_EQ(Run(R"(configure({x = 4, steps = {{type = 0}}})
                   local ok, message = pcall(configure, setmetatable({}, {__index = function() error("bad") end}))
                   assert(not ok and message:find("bad"), message))"),
            0)
      << last_error;
  EXPECT_EQ(E(g_configured).stepCount, 1);  // the failing call stopped before its steps
  EXPECT_EQ(ctx().r[1], r1);
  EXPECT_EQ(lua_gettop(L()), 0);
}

}  // namespace
}  // namespace zt::guest::testing
