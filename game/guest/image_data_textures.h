#pragma once
// The registry's entries for the renderer's start-up texture files: the
// four paths of the game's data that the renderer loads with the texture
// library (the first, a cube, through the cube and volume load). Included
// by image_data.h; the rules there hold. The paths are our own defaults;
// the player's game image supplies the real ones.
#include <cstdint>

namespace zt::guest::image {

inline constexpr String kSceneFileTextureFile{"renderer texture file 1 (cube)", 0, 64,
                                              "game:\\Media\\Textures\\scene_cube.dds"};
inline constexpr String kFallbackMeshTextureFile{"renderer texture file 2", 0, 64,
                                                 "game:\\Media\\Textures\\mesh_fallback.dds"};
inline constexpr String kPointFieldTextureFile{"renderer texture file 3", 0, 64,
                                               "game:\\Media\\Textures\\point_field.dds"};
inline constexpr String kCombineFileTextureFile{"renderer texture file 4", 0, 64,
                                                "game:\\Media\\Textures\\combine.dds"};

inline constexpr const Value* kTextureValues[] = {&kSceneFileTextureFile, &kFallbackMeshTextureFile,
                                                  &kPointFieldTextureFile, &kCombineFileTextureFile};

}  // namespace zt::guest::image
