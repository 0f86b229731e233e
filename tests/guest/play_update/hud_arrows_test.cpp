// The heads-up arrows: the quad each arrow writes into the command stream
// (as the recorder back-end decodes it), its texture cell by button, style
// and player, its fixed screen size, the display aspect and both hooks.
#include <bit>
#include <vector>

#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder_backend.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/hud_arrows.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/song_start.h"
#include "game/guest/scene/math.h"
#include "game/src/widescreen.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

// The host's copy of one vertex as Present decodes it: four position floats at offsets 0 to 12,
// the colour at 16 and the texture coordinates at 20 and 24.
struct Vertex {
  float x, y, z, w;
  uint32_t colour;
  float u, v;
};

// What the screen position hook saw.
struct SeenByHook {
  uint32_t arrow = 0;
  float clip[4] = {};
  int calls = 0;
};
// Global because a hook is a plain function and gets no fixture pointer. The fixture's constructor
// resets it, so calls from one test don't count in the next.
SeenByHook g_seen;

// Relies on what the drawing code holds at the hook: the arrow's address in r31 and the clip
// position in the stack frame, kHudClipOffset bytes above r1.
void ScreenPosHook(rex::PPCContext& ctx, uint8_t*) {
  g_seen.arrow = uint32_t(ctx.r[31]);
  for (int i = 0; i < 4; ++i) g_seen.clip[i] = ctx.memory->Read<float>(uint32_t(ctx.r[1]) + kHudClipOffset + 4 * i);
  ++g_seen.calls;
}
// The hook leaves its width factor in f0. With 1.0 the quad is as wide as it is high in clip
// units.
void SquareAspectHook(rex::PPCContext& ctx, uint8_t*) { ctx.f[0] = 1.0; }

class HudArrowsTest : public PlayTest {
 protected:
  // Sets each constant the arrow code reads to a value the expectations can be worked out from.
  // The cell sizes and rows are exact in binary, so texture coordinates can be compared for
  // equality, while positions, built on 0.1, need a tolerance.
  HudArrowsTest() {
    device = MakeHudDevice();
    display = image::Read(image::kDisplayRecord);
    memory().Write<float>(display + image::kDisplayAspectOffset, 2.0f);
    // Cell columns 0, 1/4, 1/2, 3/4; rows of 1/4 from 0, 1/2 and 5/8.
    image::Lay(memory(), image::kHudCellWidth, 0.25f);
    image::Lay(memory(), image::kHudCellThirdColumn, 0.75f);
    image::Lay(memory(), image::kHudCellHeight, 0.25f);
    image::Lay(memory(), image::kHudStyle1Row, 0.5f);
    image::Lay(memory(), image::kHudStyle2Row, 0.625f);
    image::Lay(memory(), image::kArrowSizeFactor, 0.1f);
    image::Lay(memory(), image::kHudStyle1Size, 2.0f);
    // With the identity as display matrix the clip position is the arrow's own position and w is
    // 1.
    scene::Mat4 identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    SetDisplayMatrix(identity);
    for (uint32_t r = 0; r < 2; ++r) memory().Write<uint32_t>(core::ProgressRecordAddress(r) + 4, 0);
    g_seen = {};
  }
  ~HudArrowsTest() override {
    // The hooks outlive the fixture, so they are taken out here, or the next test would draw with
    // them.
    kArrowScreenPosHook.Install(nullptr);
    kHudAspectHook.Install(nullptr);
  }

  void SetDisplayMatrix(const scene::Mat4& m) {
    scene::Store(memory().View<core::Game>(game())->hudTransform, m);
  }
  // An arrow at (x, y, z) on a rocket of `button`, with a note of `player`
  // (no note when player is -2).
  uint32_t Arrow(uint8_t button, int32_t player, float x = 1.0f, float y = 2.0f, float z = 3.0f) {
    const uint32_t arrow = Block(sizeof(NoteArrow));
    const uint32_t rocket = Block(sizeof(FlyingRocket));
    NoteArrow* a = memory().View<NoteArrow>(arrow);
    a->rocket = rocket;
    a->live = 1;
    a->position = {x, y, z};
    a->colour = 0xFF8040C0;
    memory().View<FlyingRocket>(rocket)->noteValue = button;
    if (player != -2) {
      const uint32_t note = Block(sizeof(ScheduledRocket));
      Rocket(note)->player = player;
      memory().View<FlyingRocket>(rocket)->scheduled = note;
    }
    return arrow;
  }
  // Ends the frame and decodes what was recorded, in the order of the draws. Arrows drawn since
  // the last present come back together, so a test that draws twice before calling this gets two
  // quads.
  std::vector<std::vector<Vertex>> Present() {
    console::GfxPresent(ctx(), device, 0, 0);
    std::vector<std::vector<Vertex>> quads;
    auto frame = console::gfx_model().recorder().last_frame();
    if (!frame) return quads;
    for (const console::RecordedDraw& d : frame->draws) {
      EXPECT_EQ(d.draw.primitive, kQuadListPrimitive);
      EXPECT_EQ(d.vertex_bytes.size(), 4 * kHudVertexSize);
      std::vector<Vertex> quad;
      // The size check above doesn't stop the test, so the loop stops at the last whole vertex if
      // the data is short.
      for (size_t i = 0; i + kHudVertexSize <= d.vertex_bytes.size(); i += kHudVertexSize) {
        auto word = [&](size_t at) {
          // Vertex words are big-endian in the command stream and are put together byte by byte,
          // whatever the host's own order.
          const uint8_t* p = &d.vertex_bytes[i + at];
          return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        auto f = [&](size_t at) { return std::bit_cast<float>(word(at)); };
        quad.push_back({f(0), f(4), f(8), f(12), word(16), f(20), f(24)});
      }
      quads.push_back(quad);
    }
    return quads;
  }

  uint32_t device = 0;
  uint32_t display = 0;
};

TEST_F(HudArrowsTest, QuadCornersCarryClipPositionColourAndCell) {
  DrawHud(ctx(), Arrow(2, 0));
  const auto quads = Present();
  ASSERT_EQ(quads.size(), 1u);
  // Half sizes: sy = w x 0.1 x 1/2, sx = sy / aspect 2. Player 0's row is
  // raised by one cell.
  const float sy = 0.05f, sx = 0.025f;
  // Button 2 takes the second column, u from 0.25 to 0.5. Style 0's row starts at 0 and the raise
  // adds 0.25, so v runs from 0.25 to 0.5. The corners go from low y to high y on the left, then
  // back down on the right, and the larger v belongs to the lower y.
  const Vertex expected[4] = {{1 - sx, 2 - sy, 3, 1, 0xFF8040C0, 0.25f, 0.5f},
                              {1 - sx, 2 + sy, 3, 1, 0xFF8040C0, 0.25f, 0.25f},
                              {1 + sx, 2 + sy, 3, 1, 0xFF8040C0, 0.5f, 0.25f},
                              {1 + sx, 2 - sy, 3, 1, 0xFF8040C0, 0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Vertex& v = quads[0][size_t(i)];
    EXPECT_FLOAT_EQ(v.x, expected[i].x);
    EXPECT_FLOAT_EQ(v.y, expected[i].y);
    EXPECT_EQ(v.z, expected[i].z);
    EXPECT_EQ(v.w, expected[i].w);
    EXPECT_EQ(v.colour, expected[i].colour);
    EXPECT_EQ(v.u, expected[i].u);
    EXPECT_EQ(v.v, expected[i].v);
  }
}

TEST_F(HudArrowsTest, CellAndSizeFollowButtonStyleAndPlayer) {
  struct Case {
    uint8_t button;
    int32_t players;
    int32_t note_player;  // -2: no note
    uint32_t style_record0, style_record1;
    float u0, v0, sy;
  };
  // The first four rows and the test above show that buttons don't follow the column order: 0, 2,
  // 6 and 4 take columns 0, 1/4, 1/2 and 3/4. In the rows with a raise, v0 is the style's row plus
  // 0.25: style 1 gives 0.5 + 0.25 = 0.75 and style 2 gives 0.625 + 0.25 = 0.875. Style 1 also
  // doubles the half height, 0.05 x 2 = 0.1.
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0.0f, 0.25f, 0.05f},
      {6, 1, 0, 0, 0, 0.5f, 0.25f, 0.05f},
      {4, 1, 0, 0, 0, 0.75f, 0.25f, 0.05f},
      {9, 1, 0, 0, 0, 0.0f, 0.25f, 0.05f},       // any other button: the first column
      {0, 1, 0, 1, 0, 0.0f, 0.75f, 0.1f},        // style 1: its row and a bigger quad
      {0, 1, 0, 2, 0, 0.0f, 0.875f, 0.05f},      // style 2
      {0, 1, 0, 7, 0, 0.0f, 0.25f, 0.05f},       // an unknown style draws as style 0
      {0, 1, -2, 1, 1, 0.0f, 0.25f, 0.05f},      // no note: style 0, player 0's row
      {0, 2, 1, 0, 2, 0.0f, 0.625f, 0.05f},      // player 1: record 1, no raise
      {0, 2, -1, 1, 2, 0.0f, 0.5f, 0.1f},        // index unset: record 0, no raise
      {0, 2, 0, 0, 1, 0.0f, 0.25f, 0.05f},       // player 0 reads record 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.button) << " " << c.players << " " << c.note_player << " "
                                    << c.style_record0 << " " << c.style_record1);
    Setup()->playerCount = c.players;
    // Both records are written in each round, with different styles where the choice of record
    // matters, so reading the wrong one shows up in v0.
    memory().Write<uint32_t>(core::ProgressRecordAddress(0) + 4, c.style_record0);
    memory().Write<uint32_t>(core::ProgressRecordAddress(1) + 4, c.style_record1);
    DrawHud(ctx(), Arrow(c.button, c.note_player, 0, 0, 0));
    const auto quads = Present();
    ASSERT_EQ(quads.size(), 1u);
    // Corner 1 has the smallest u and v and the highest y. With the arrow at the origin its y is
    // the half height itself.
    EXPECT_FLOAT_EQ(quads[0][1].u, c.u0);
    EXPECT_FLOAT_EQ(quads[0][1].v, c.v0);
    EXPECT_FLOAT_EQ(quads[0][1].y, c.sy);
  }
}

TEST_F(HudArrowsTest, OneSizeOnScreenWhateverTheDepth) {
  scene::Mat4 far{};
  for (int i = 0; i < 4; ++i) far.m[i][i] = 2.0f;
  SetDisplayMatrix(far);  // every clip coordinate doubled, w = 2
  DrawHud(ctx(), Arrow(0, 0));
  const auto quads = Present();
  ASSERT_EQ(quads.size(), 1u);
  const Vertex& v = quads[0][0];
  EXPECT_EQ(v.w, 2.0f);
  // The half sizes grow with w: sy = 2 x 0.1 x 1/2 = 0.1 and sx = 0.05. The division by w brings
  // them back to 0.05 and 0.025, the size an arrow has at w = 1.
  EXPECT_FLOAT_EQ(v.x / v.w, (2.0f - 0.05f) / 2.0f);
  EXPECT_FLOAT_EQ(v.y / v.w, (4.0f - 0.1f) / 2.0f);
}

TEST_F(HudArrowsTest, WidescreenTakesTheImageAspectOrWhatTheHookMakesOfIt) {
  // A non-zero first byte of the display record selects widescreen. The stored aspect of 2 then
  // plays no part: the width factor is 0.5625, or what the hook puts in its place.
  memory().Write<uint8_t>(display, 1);
  DrawHud(ctx(), Arrow(0, 0, 0, 0, 0));
  kHudAspectHook.Install(&SquareAspectHook);
  DrawHud(ctx(), Arrow(0, 0, 0, 0, 0));
  const auto quads = Present();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[0][0].x, -0.05f * 0.5625f);
  EXPECT_FLOAT_EQ(quads[1][0].x, -0.05f);
}

// The widescreen module's hook at 21:9: the arrow's quad, half a size unit
// either side of its point, is 9/21 as wide instead of 9/16.
class WidescreenHudArrows : public HudArrowsTest {
 protected:
  // The setting is global, so it is reset for the tests that follow. The base destructor then
  // takes the hook out.
  ~WidescreenHudArrows() override { rex::cvar::internal::ResetSource("aspect_ratio"); }
};

TEST_F(WidescreenHudArrows, AtTwentyOneByNineTheArrowQuadsAreNarrowedByTheRatio) {
  memory().Write<uint8_t>(display, 1);
  kHudAspectHook.Install(&ztr::ZtrHudAspectHook);
  // The hook stays installed while the ratio changes between two draws of one frame, so it has to
  // follow the setting at the time of the draw. The half widths are 0.05 x 9/21, about 0.0214, and
  // 0.05 x 9/16, about 0.0281.
  for (const char* ratio : {"21:9", "16:9"}) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("aspect_ratio", ratio));
    DrawHud(ctx(), Arrow(0, 0, 0, 0, 0));
  }
  const auto quads = Present();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[0][0].x, -0.05f * float(9.0 / 21.0));
  EXPECT_FLOAT_EQ(quads[1][0].x, -0.05f * 0.5625f);
}

TEST_F(HudArrowsTest, ScreenPositionHookSeesTheArrowAndItsClipPosition) {
  kArrowScreenPosHook.Install(&ScreenPosHook);
  const uint32_t arrow = Arrow(0, 0);
  DrawHud(ctx(), arrow);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.arrow, arrow);
  // The identity matrix passes the arrow's (1, 2, 3) through unchanged, with w = 1. Having the
  // hook installed doesn't replace the drawing, as the quad is still there at the end.
  EXPECT_EQ(g_seen.clip[0], 1.0f);
  EXPECT_EQ(g_seen.clip[2], 3.0f);
  EXPECT_EQ(g_seen.clip[3], 1.0f);
  EXPECT_EQ(Present().size(), 1u);
}

TEST_F(HudArrowsTest, NothingIsDrawnWithoutARocketALiveArrowOrRoom) {
  kArrowScreenPosHook.Install(&ScreenPosHook);
  const uint32_t no_rocket = Arrow(0, 0);
  memory().View<NoteArrow>(no_rocket)->rocket = 0;
  const uint32_t dead = Arrow(0, 0);
  memory().View<NoteArrow>(dead)->live = 0;
  DrawHud(ctx(), no_rocket);
  DrawHud(ctx(), dead);
  // No room reserved (a device the library refuses): no vertices and no
  // hook, and the stream stays usable for the next arrow.
  memory().Write<uint32_t>(image::Read(image::kHudDevice), 0);
  DrawHud(ctx(), Arrow(0, 0));
  memory().Write<uint32_t>(image::Read(image::kHudDevice), device);
  DrawHud(ctx(), Arrow(0, 0));
  // Of the four draws just the last gets as far as the hook. The one without room must neither
  // call it nor leave half a quad behind, or the count of recorded quads would be off.
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(Present().size(), 1u);
}

TEST_F(HudArrowsTest, ListDrawsEveryArrowThroughTheTable) {
  const uint32_t list = CreatePlayList(ctx(), Block(12));
  std::vector<uint32_t> drawn;
  // Takes the place of the drawing function and notes the arrow passed in r3. The list reaches it
  // by its guest address, so the test sees which arrows are passed and in what order, here the
  // order of creation.
  Record(image::kDrawHud, [&](rex::PPCContext& c) { drawn.push_back(uint32_t(c.r[3])); });
  const uint32_t first = CreateNoteArrow(ctx(), list, Point(0, 0, 0), Point(0, 1, 0), 0, 1.0f);
  const uint32_t second = CreateNoteArrow(ctx(), list, Point(0, 0, 0), Point(0, 1, 0), 0, 1.0f);
  DrawHudList(ctx(), list);
  EXPECT_EQ(drawn, (std::vector<uint32_t>{first, second}));
}

}  // namespace
}  // namespace zt::guest::testing
