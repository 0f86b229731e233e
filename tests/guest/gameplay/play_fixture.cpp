/*
 * Sets up guest memory for the gameplay tests and walks what the code under test leaves there. The
 * constructor lays out a play holder and a music stream and links both into the game object, so
 * later calls can find them through it. Tests then create rockets, which the factory links from
 * the holder, and follow those lists by guest address, with 0 as the end.
 */
#include "tests/guest/gameplay/play_fixture.h"

#include "console/exports.h"
#include "game/guest/core/game.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::testing {

using namespace gameplay;

PlayTest::PlayTest() {
  holder = Block(sizeof(PlayHolder));
  Holder()->soundCountdown = 0.0f;
  stream = Block(sound::kMusicStreamSize);
  memory().View<core::Game>(game())->musicStream = stream;
  memory().View<core::Game>(game())->playSession = holder;
  Setup()->playerCount = 1;
  Setup()->twoPlayerVariant = -1;
  Setup()->singlePlayerVariant = 0;
}

uint32_t PlayTest::Point(float x, float y, float z) {
  uint32_t a = Block(12);
  memory().Write<float>(a, x);
  memory().Write<float>(a + 4, y);
  memory().Write<float>(a + 8, z);
  return a;
}

// Answers the last rocket in the list after the call, so 0 means an empty list; a refused request
// with rockets already there gives back the previous one.
uint32_t PlayTest::MakeRocket(RocketRequest q) {
  q.owner = holder;
  if (q.start == 0) q.start = Point(0, 0, 0);
  if (q.target == 0) q.target = Point(0, 10, 0);
  CreateScheduledRocket(ctx(), q);
  auto all = Rockets();
  return all.empty() ? 0 : all.back();
}

std::vector<uint32_t> PlayTest::Rockets() const {
  std::vector<uint32_t> out;
  for (uint32_t a = Holder()->firstRocket; a != 0; a = Rocket(a)->next) out.push_back(a);
  return out;
}

// Class tables lie 8 bytes apart in NodeClass order, so a table 16 bytes past the first gives
// class 2.
NodeClass PlayTest::ClassOf(uint32_t node) const {
  return NodeClass((Node(node)->classTable - image::Read(image::kNodeClassTables)) / 8);
}

std::vector<uint32_t> PlayTest::Children(uint32_t window) const {
  std::vector<uint32_t> out;
  for (uint32_t a = memory().View<PressWindow>(window)->firstChild; a != 0; a = Node(a)->next) out.push_back(a);
  return out;
}

std::vector<uint32_t> PlayTest::TopLevel(uint32_t rocket) const {
  std::vector<uint32_t> out;
  for (uint32_t a = Rocket(rocket)->nodes; a != 0; a = Node(a)->next) out.push_back(a);
  return out;
}

// Loop bounds are in samples: 96000 at a rate of 48000 is 2 s.
void PlayTest::SetLoop(uint32_t loop_start, uint32_t loop_end, uint32_t rate) {
  memory().Write<uint8_t>(stream + kStreamLoaded, 1);
  memory().Write<uint32_t>(stream + kStreamLoopStart, loop_start);
  memory().Write<uint32_t>(stream + kStreamLoopEnd, loop_end);
  memory().Write<uint32_t>(stream + kStreamSampleRate, rate);
}

uint32_t PlayTest::MakeHudDevice() {
  const uint32_t params = Block(124);
  memory().Write<uint32_t>(params, 1280);
  memory().Write<uint32_t>(params + 4, 720);
  const uint32_t out = Block(4);
  EXPECT_EQ(rex::Call<uint32_t>(ctx(), console::addr::kGfxCreateDevice, 0u, 1u, 0u, 1u, params, out), 0u);
  const uint32_t device = memory().Read<uint32_t>(out);
  memory().Write<uint32_t>(image::Read(image::kHudDevice), device);
  return device;
}

}  // namespace zt::guest::testing
