#pragma once
// The registry's entries for the main scene pass: the two factors of its
// depth keys. Included by image_data.h; the rules there hold. The values
// are our chosen defaults (clip depths up to a few thousand units keep
// distinct keys in ascending order); the player's game image supplies the
// real ones.
namespace zt::guest::image {

// key = trunc((z x scale + MeshConstantE) x range), z the clip depth of a
// batch's box centre. The scale is the scene pass's own, apart from the
// scene sprites' depth-key scale of the scene update.
inline constexpr Float kScenePassDepthKeyScale{"scene pass DepthKeyScale", 0, 1.0f / 4096.0f};
inline constexpr Float kScenePassDepthKeyRange{"scene pass DepthKeyRange", 0, 16777216.0f};

inline constexpr const Value* kRender4Values[] = {&kScenePassDepthKeyScale, &kScenePassDepthKeyRange};

}  // namespace zt::guest::image
