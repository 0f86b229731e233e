#pragma once
// A whole frame of the synthetic city: the synthetic game copy's data files
// in the game folder, the renderer's real start-up (built-in shader sets,
// generated textures, the city and its bundle, the point field), the game
// object as the front end has it, and the other subsystems' layers
// recorded in place of their draws.
#include <cstdint>
#include <map>
#include <utility>

#include "console/gfx/recorder_backend.h"
#include "game/guest/render/render_services.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {

class SyntheticCityFrameTest : public DataTest {
 protected:
  SyntheticCityFrameTest();

  // Runs one frame after the particle worker's signal.
  void Frame();
  const render::RenderTargets& Targets() const {
    return *memory().View<render::RenderTargets>(image::Read(image::kRenderTargetsGlobal));
  }
  // The shader set a draw was made with, or -1 for another program pair.
  int SetOf(const console::RecordedDraw& d) const;
  uint32_t Device() const;

  std::map<std::pair<uint32_t, uint32_t>, uint32_t> sets;
};

}  // namespace zt::guest::testing
