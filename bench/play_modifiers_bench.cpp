// The play modifiers' cost per frame on a dense chart: 4,000 waiting
// rockets updated and 300 arrows in flight projected, through the scroll
// speed and arrow overrides with the lane and motion hooks in place, at
// speed 1 (the fast path: one lookup per rocket) and at speed 2. The
// reference, BM_PlayModifiersFramePlain, is the same frame with the game's
// own functions called directly. Target: at speed 1 the overrides add at
// most 0.2 ms a frame on one core.
#include <benchmark/benchmark.h>

#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/scheduled_rocket.h"
#include "game/src/modifiers.h"
#include "game/src/modifiers_internal.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace {

namespace image = zt::guest::image;
using zt::guest::fireworks::FlyingRocket;
using zt::guest::gameplay::NoteArrow;

constexpr int kRockets = 4000;
// Arrow i takes its note from rocket i * 13, so the last one reads index 299 * 13 = 3887 of the
// 4,000. Above 308 arrows the index would run past the rockets.
constexpr int kArrows = 300;

class ModifiersFrame : public zt::guest::testing::PlayTest {
 public:
  // The order matters: the modifiers' state is cleared first, the overrides go into the function
  // table next, and only then are the rockets created, so that with overrides on their creation is
  // overridden too. The arrows come last because they refer to the finished rocket list.
  explicit ModifiersFrame(bool overrides) {
    rex::RegisterLogCategory("core");
    ztr::internal::ResetModifiersState();
    memory().Write<float>(image::kFlightTime.address, 2.0f);
    Record(image::kQueueUiEventEntry);
    Record(image::kSpawnFlyingRocketEntry);
    rex::FunctionTable& t = env().functions();
    if (overrides) {
      t.Override(image::kCreateScheduledRocket.address, &ztr::RocketScheduleOverride);
      t.Override(image::kScheduledRocketConstruct.address, &ztr::RocketRecordCaptureOverride);
      t.Override(image::kUpdateScheduledRocket.address, &ztr::ScrollSpeedLaunchOverride);
      t.Override(image::kProjectNoteArrows.address, &ztr::ArrowProjectionOverride);
      zt::guest::gameplay::kRocketMotionHook.Install(&ztr::ZtrRocketMotionHook);
      zt::guest::gameplay::kArrowLaneHook.Install(&ztr::ZtrArrowLaneHook);
    }
    for (int i = 0; i < kRockets; ++i) {
      zt::guest::gameplay::RocketRequest q;
      q.owner = holder;
      q.start = Point(float(i % 40), 0, 0);
      q.target = Point(float(i % 40), 10, 0);
      q.flightDuration = 2.0f;
      // Hit times run from 100 to about 299.95 while Frame passes the fixed time 10, so even the
      // first hit is 90 seconds away and the rockets go on waiting however many iterations run.
      q.hitTime = 100.0f + 0.05f * float(i);
      q.effectKind = 5;
      q.buttonValue = 4;
      zt::guest::gameplay::CallCreateScheduledRocket(ctx(), q);
    }
    rockets = Rockets();
    for (int i = 0; i < kArrows; ++i) {
      const uint32_t rocket = Block(sizeof(FlyingRocket));
      memory().View<FlyingRocket>(rocket)->launchState = 2;
      memory().View<FlyingRocket>(rocket)->age = 0.5f;
      memory().View<FlyingRocket>(rocket)->lifeLeft = 3.0f;
      const uint32_t arrow = Block(sizeof(NoteArrow));
      NoteArrow* a = memory().View<NoteArrow>(arrow);
      a->rocket = rocket;
      a->note = rockets[size_t(i) * 13];
      a->duration = 2.0f;
      a->start = {0.0f, 0.0f, 10.0f};
      a->target = {1.0f, 8.0f, 10.0f};
      arrows.push_back(arrow);
    }
  }
  // The hooks are namespace-scope objects that outlive this one, so they are cleared here;
  // otherwise a plain run after an overridden one would still go through them. Clearing is
  // unconditional, which costs a plain run nothing.
  ~ModifiersFrame() override {
    zt::guest::gameplay::kRocketMotionHook.Install(nullptr);
    zt::guest::gameplay::kArrowLaneHook.Install(nullptr);
    ztr::internal::ResetModifiersState();
  }
  // GoogleTest's fixture base leaves this pure virtual. The body is empty because the benchmark
  // builds the fixture directly and calls Frame itself.
  void TestBody() override {}

  // Both variants take this same path: calls go by console address through the function table,
  // which is where the overrides were put. The two addresses are read once per frame, outside the
  // loops, so that they add nothing per rocket or arrow.
  void Frame() {
    const uint32_t update = image::Read(image::kUpdateScheduledRocket);
    const uint32_t project = image::Read(image::kProjectNoteArrows);
    for (uint32_t r : rockets) rex::Call(ctx(), update, r, 0u, 10.0f);
    for (uint32_t a : arrows) rex::Call(ctx(), project, a, 10.0f);
  }

  std::vector<uint32_t> rockets, arrows;
};

void Run(benchmark::State& state, bool overrides, const char* speed) {
  // The flag is set before the fixture exists because its constructor already creates rockets
  // through the overrides. It is global, so it goes back to 1 after the loop for the next
  // benchmark.
  rex::cvar::SetFlagByName("scroll_speed", speed);
  ModifiersFrame frame(overrides);
  for (auto _ : state) frame.Frame();
  rex::cvar::SetFlagByName("scroll_speed", "1");
  // One iteration counts as 4,300 items, rockets and arrows together.
  state.SetItemsProcessed(state.iterations() * (kRockets + kArrows));
}

void BM_PlayModifiersFramePlain(benchmark::State& state) { Run(state, false, "1"); }
void BM_PlayModifiersFrame(benchmark::State& state) { Run(state, true, state.range(0) == 1 ? "1" : "2"); }
BENCHMARK(BM_PlayModifiersFramePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayModifiersFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
