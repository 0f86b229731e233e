// The note arrows: creation into the list, the motion step along the eased
// path, the press hand-over in both timed modes, the height-ordered
// presses of variant 3, and the removal of arrows.
#include <cmath>

#include "console/crt/platform_list.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/song_start.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/judging/judge_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class NoteArrowsTest : public JudgeTest {
 protected:
  NoteArrowsTest() {
    ResetPlaySession(ctx(), holder);
    list = Holder()->arrowList;
    Record(image::kCatchPress, [this](rex::PPCContext& c) {
      catches.push_back({uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5])});
    });
  }
  // A note, its arrow from (0,0,0) to (10,20,30) over 2 s, and its rocket.
  uint32_t Arrow(uint8_t button = 4, float y = 0) {
    uint32_t note = Block(sizeof(ScheduledRocket));
    Rocket(note)->classTable = image::Read(image::kScheduledRocketClassTable);
    uint32_t a = rex::Call<uint32_t>(ctx(), image::Read(image::kCreateNoteArrowEntry), list, Point(0, 0, 0),
                                     Point(10, 20, 30), note, 2.0f);
    uint32_t r = Block(sizeof(FlyingRocket));
    memory().View<FlyingRocket>(r)->noteValue = button;
    memory().View<FlyingRocket>(r)->position = {0.0f, y, 1.0f};
    View(a)->rocket = r;
    return a;
  }
  NoteArrow* View(uint32_t a) { return memory().View<NoteArrow>(a); }
  FlyingRocket* RocketOf(uint32_t a) { return memory().View<FlyingRocket>(View(a)->rocket); }
  void Update() { UpdateNoteArrows(ctx(), list, 0.0f); }

  struct Catch {
    uint32_t note, bits, rocket;
  };
  uint32_t list = 0;
  std::vector<Catch> catches;
};

TEST_F(NoteArrowsTest, ANewArrowIsBuiltAndAppended) {
  uint32_t a = Arrow(), b = Arrow();
  EXPECT_EQ(console::ListValues(memory(), list), (std::vector<uint32_t>{a, b}));
  const NoteArrow* v = View(a);
  EXPECT_EQ(v->live, 1);
  EXPECT_EQ(float(v->target.y), 20.0f);
  EXPECT_EQ(float(v->duration), 2.0f);
  EXPECT_EQ(float(v->frame[0]), 1.0f);
  EXPECT_EQ(float(v->frame[1]), 0.0f);
  EXPECT_EQ(float(v->frame[15]), 1.0f);
  EXPECT_EQ(float(v->scale), 1.0f);
}

TEST_F(NoteArrowsTest, TheRocketMovesAlongTheEasedPathWithoutAClamp) {
  memory().Write<uint32_t>(image::kArrowEasePower.high.address, 0x40000000);  // e1 = t^2
  uint32_t a = Arrow();
  memory().View<core::Game>(game())->arrowScale = 2.0f;
  struct Case {
    float elapsed, x, y;
  };
  // The height follows e1^0.2 (the second power).
  for (Case c : {Case{0, 0, 0}, Case{2, 10, 20}, Case{1, 2.5f, 20 * std::pow(0.25f, 0.2f)},
                 Case{4, 40, 20 * std::pow(4.0f, 0.2f)}}) {
    RocketOf(a)->age = c.elapsed;
    Update();
    EXPECT_FLOAT_EQ(float(RocketOf(a)->position.x), c.x) << c.elapsed;
    EXPECT_NEAR(float(RocketOf(a)->position.y), c.y, 1e-4) << c.elapsed;
    EXPECT_FLOAT_EQ(float(RocketOf(a)->position.z), 3 * c.x) << c.elapsed;
  }
  EXPECT_EQ(uint32_t(View(a)->colour), 0xFFFFFFFFu);
  EXPECT_EQ(float(View(a)->size), 2.0f);
  // Linear mode: every axis at t.
  memory().Write<uint8_t>(image::Read(image::kLinearMotionByte), 1);
  RocketOf(a)->age = 1.0f;
  Update();
  EXPECT_FLOAT_EQ(float(RocketOf(a)->position.y), 10.0f);
  EXPECT_FLOAT_EQ(float(RocketOf(a)->velocity.x), 5.0f - 40.0f);
  // A rocket past flight (state above 2) stays put; one without a rocket too.
  RocketOf(a)->phase = 3;
  RocketOf(a)->age = 2.0f;
  Update();
  EXPECT_FLOAT_EQ(float(RocketOf(a)->position.x), 5.0f);
}

TEST_F(NoteArrowsTest, PressesGoToTheNoteInBothTimedModes) {
  uint32_t a = Arrow();
  const uint32_t note = View(a)->note;
  Update();  // no press: nothing
  EXPECT_TRUE(catches.empty());
  Holder()->newPresses[0] = 4;
  Update();
  ASSERT_EQ(catches.size(), 1u);
  EXPECT_EQ(catches[0].note, note);
  EXPECT_EQ(catches[0].bits, 4u);
  EXPECT_EQ(catches[0].rocket, View(a)->rocket);
  // Timed mode: once the play time passes the note's time, every frame.
  catches.clear();
  memory().Write<uint8_t>(image::Read(image::kTimedPressMode), 1);
  Holder()->newPresses[0] = 0;
  Rocket(note)->value88 = 5.0f;
  memory().View<core::Game>(game())->songPosition = 5.0f;
  Update();
  EXPECT_TRUE(catches.empty());
  memory().View<core::Game>(game())->songPosition = 5.5f;
  Update();
  ASSERT_EQ(catches.size(), 1u);
  EXPECT_EQ(catches[0].bits, 0u);
  // An arrow without a rocket is neither moved nor handed presses.
  catches.clear();
  View(a)->rocket = 0;
  Update();
  EXPECT_TRUE(catches.empty());
}

TEST_F(NoteArrowsTest, VariantThreeHandsAPressToTheHighestArrowOnScreen) {
  // Identity camera: the screen y of a rocket at depth 1 is its height.
  core::Game* g = memory().View<core::Game>(game());
  for (int i = 0; i < 4; ++i) {
    g->cameras[0].view.m[i][i] = 1.0f;
    g->transforms[3].m[i][i] = 1.0f;
  }
  Setup()->singlePlayerVariant = 3;
  memory().Write<uint8_t>(image::Read(image::kLinearMotionByte), 1);
  const uint32_t low2 = Arrow(2, 0.1f), high2 = Arrow(2, 0.3f), outside = Arrow(4, 0.6f);
  for (uint32_t a : {low2, high2, outside}) RocketOf(a)->phase = 3;  // keep them where they are
  Holder()->newPresses[0] = 4;  // button value 4 has no arrow in the band
  Update();
  ASSERT_EQ(catches.size(), 1u);
  EXPECT_EQ(catches[0].note, View(high2)->note);
  EXPECT_EQ(catches[0].bits, 2u);  // its own button
  catches.clear();
  Holder()->newPresses[0] = 2;
  Update();
  ASSERT_EQ(catches.size(), 1u);
  EXPECT_EQ(catches[0].note, View(high2)->note);
}

TEST_F(NoteArrowsTest, RemovalFreesArrowsAndTheirNodes) {
  uint32_t a = Arrow(), b = Arrow();
  console::ListPushBack(ctx(), list, a);  // the same pointer twice
  rex::Call(ctx(), image::Read(image::kListDestroyEntry), list, a);
  EXPECT_EQ(console::ListValues(memory(), list), std::vector<uint32_t>{b});
  rex::Call(ctx(), image::Read(image::kClearPlayListEntry), list);
  EXPECT_EQ(console::ListSize(memory(), list), 0u);
  rex::Call(ctx(), image::Read(image::kClearPlayListEntry), list);  // empty: nothing
  EXPECT_EQ(console::ListSize(memory(), list), 0u);
}

}  // namespace
}  // namespace zt::guest::testing
