#pragma once
// A console ready for whole frames: the device and its targets, the marked
// shader sets of the render fixture, the generated textures, the flash
// list, the particle worker's events, and stand-ins for the sprite, spark,
// heads-up and interface draws that mark their place in the call log.
// The frame's timeline is the call log reduced to the frame's own steps,
// with handles named after the targets and textures they are.
#include <map>
#include <string>
#include <vector>

#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {

class FrameTest : public RenderTest {
 protected:
  FrameTest();

  // Runs one frame after the particle worker's signal.
  void Frame(const render::FrameSwitches& switches = {});
  // The frame's steps from the call log: "gpr 32/96", "target flashSurface",
  // "depth none", "clear 15", "blend 0x01010101", "set 25", "draw",
  // "resolve 0x100 flashTexture", "fill 37", "alpha test 0", "present
  // frontBuffer0", and "@Name" for each stand-in. Inside a scene view
  // (from its clear of everything to its depth resolve) only the stand-ins
  // are kept: the scene pass's own draws are its tests' business.
  std::vector<std::string> Timeline() const;
  std::string Name(uint64_t handle) const;

  uint32_t generated = 0;
  std::map<uint32_t, std::string> names;
};

}  // namespace zt::guest::testing
