#pragma once
// A console for the gameplay's tests: the game core's data console with a
// play holder, a music stream in the game object, and helpers that lay
// points and read the node trees of scheduled rockets.
#include <cstdint>
#include <vector>

#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/scheduled_rocket.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {

class PlayTest : public DataTest {
 protected:
  PlayTest();

  // Three floats on the guest heap.
  uint32_t Point(float x, float y, float z);
  // A rocket through the factory (direct call) with `q`'s owner set to the
  // holder; answers the new last rocket of the list.
  uint32_t MakeRocket(gameplay::RocketRequest q);
  std::vector<uint32_t> Rockets() const;
  gameplay::ScheduledRocket* Rocket(uint32_t a) const { return memory().View<gameplay::ScheduledRocket>(a); }
  gameplay::PlayHolder* Holder() const { return memory().View<gameplay::PlayHolder>(holder); }
  gameplay::PlayNode* Node(uint32_t a) const { return memory().View<gameplay::PlayNode>(a); }
  // The class of a node, from its class table.
  gameplay::NodeClass ClassOf(uint32_t node) const;
  // A node's children (windows) in link order.
  std::vector<uint32_t> Children(uint32_t window) const;
  std::vector<uint32_t> TopLevel(uint32_t rocket) const;

  core::GameSetup* Setup() const { return memory().View<core::GameSetup>(setup()); }
  void SetLoop(uint32_t loop_start, uint32_t loop_end, uint32_t rate);
  // A 1280 x 720 graphics device made the heads-up arrows' device.
  uint32_t MakeHudDevice();
  float F(uint32_t address) const { return memory().Read<float>(address); }

  uint32_t holder = 0;
  uint32_t stream = 0;
};

}  // namespace zt::guest::testing
