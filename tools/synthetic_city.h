#pragma once
// The synthetic game copy's city: a small scene of quads over a few
// textures, objects of every kind named with the game's keywords, lights,
// and point sets for the three path lists; and the scene bundle that holds
// every texture it names and the three fixed scene textures.
#include <vector>

#include "tools/bundle_writer.h"
#include "tools/scene_file_writer.h"

namespace zt::tools {

SceneFileSpec SyntheticCity();
std::vector<BundleEntry> SyntheticCityBundle();

}  // namespace zt::tools
