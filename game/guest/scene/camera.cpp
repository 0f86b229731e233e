/*
 * Moves and shakes cameras and derives the matrices the renderer uses. A record holds a frame,
 * whose rows are the camera's axes and position, and a view that is its rigid inverse; each
 * movement loads the frame, changes it, stores it and rebuilds the view, so the two stay in step.
 * Shaking works through the same pitch, yaw and roll calls. CameraUpdate then copies the current
 * record's matrices into the game's transform block, forms the combined matrices there and finally
 * replaces the projection.
 */
#include "game/guest/scene/camera.h"

#include <cmath>
#include <cstddef>

#include "game/guest/image_data.h"
#include "game/guest/scene/sincos.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::scene {

uint32_t CurrentCameraAddress(const rex::Memory& memory, uint32_t game) {
  uint32_t index = memory.View<core::Game>(game)->cameraIndex;
  // An index beyond the records falls back to the first, so the address always lies within the
  // array.
  if (index >= kCameraRecordCount) index = 0;
  return game + uint32_t(offsetof(core::Game, cameras)) + index * uint32_t(sizeof(CameraRecord));
}

const CameraRecord* CurrentCamera(const rex::Memory& memory, uint32_t game) {
  return memory.View<CameraRecord>(CurrentCameraAddress(memory, game));
}

namespace {

Vec3 Cross(Vec3 a, Vec3 b) {
  return {std::fma(a.y, b.z, -(a.z * b.y)), std::fma(a.z, b.x, -(a.x * b.z)), std::fma(a.x, b.y, -(a.y * b.x))};
}
float LengthSquared(Vec3 v) { return std::fma(v.z, v.z, std::fma(v.y, v.y, v.x * v.x)); }
Vec3 Scale(Vec3 v, float k) { return {v.x * k, v.y * k, v.z * k}; }

// view = the rigid inverse of frame, rows 0-3, columns 0-2 (view's fourth
// column stays).
void RebuildView(CameraRecord* c, Unit u) { Store4x3(c->view, InverseRigid(Load(c->frame), u)); }
void StoreFrame4x3(CameraRecord* c, const Mat4& frame) { Store4x3(c->frame, frame); }

// a*x + b*y per component, the second product fused into the first.
Vec3 Combine(float a, Vec3 x, float b, Vec3 y) {
  return {std::fma(a, x.x, b * y.x), std::fma(a, x.y, b * y.y), std::fma(a, x.z, b * y.z)};
}

enum class Turn { kPitch, kRoll };

// Rotates two rows of the frame within the plane they span, leaving the third axis and the
// position alone, so the turn is about the camera's own axis. Pitch mixes rows 1 and 2, roll rows
// 1 and 0. At a quarter turn s = 1 and c = 0, so the up row becomes minus the other row and the
// other row becomes the old up row.
void TurnInPlace(rex::PPCContext& ctx, uint32_t camera, float angle, Turn turn) {
  const rex::Memory& m = *ctx.memory;
  float s = float(std::sin(double(angle)));
  float c = float(std::cos(double(angle)));
  CameraRecord* cam = m.View<CameraRecord>(camera);
  Mat4 f = Load(cam->frame);
  // Both rows are copied before either is replaced, since each new row needs both old ones.
  Vec3 y = f.row(1);
  Vec3 other = f.row(turn == Turn::kPitch ? 2 : 0);
  f.set_row(1, Combine(c, y, -s, other));
  f.set_row(turn == Turn::kPitch ? 2 : 0, Combine(s, y, c, other));
  StoreFrame4x3(cam, f);
  RebuildView(cam, ReadUnit(m));
}

// Hashes an integer to a repeatable pseudo-random value. The arithmetic is unsigned so that it
// wraps, and the mask keeps 31 bits so that the signed conversion is never negative. A scale of
// 2^-30 would spread the result from -1 to about 1.
float NoiseValue(int32_t n, float scale, float one) {
  uint32_t x = uint32_t(n);
  uint32_t mixed = (x << 13) ^ x;
  uint32_t h = (mixed * (mixed * mixed * 19379u + 819233u) - 881360749u) & 0x7FFFFFFFu;
  return float(int32_t(h)) * scale - one;
}

}  // namespace

void SetAxisNormalised(Mat4& frame, Vec3 forward, Vec3 up, float one) {
  Vec3 side = Cross(up, forward);
  float length_squared = LengthSquared(side);
  // Written as a negation so that NaN is refused along with zero. The frame is then untouched.
  if (!(length_squared > 0.0f) || !std::isfinite(length_squared)) return;
  float k = one / std::sqrt(length_squared);
  Vec3 s = Scale(side, k);
  // `forward` is stored as given, so it must already have unit length for the rows to form a
  // rotation.
  frame.set_row(2, forward);
  frame.set_row(0, s);
  frame.set_row(1, Cross(forward, s));
}

void SetAxisNormalised(rex::PPCContext& ctx, uint32_t frame, uint32_t forward, uint32_t up) {
  const rex::Memory& m = *ctx.memory;
  Mat4 f = LoadMatrix(m, frame);
  SetAxisNormalised(f, LoadVector(m, forward), LoadVector(m, up), image::Read(m, image::kConstOne));
  Matrix4* out = m.View<Matrix4>(frame);
  // Only the 3x3 part goes back; the position row and the fourth column in memory are not written.
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) out->m[r][col] = f.m[r][col];
  }
}

void AimAtPoint(rex::PPCContext& ctx, uint32_t camera, uint32_t target) {
  const rex::Memory& m = *ctx.memory;
  Unit u = ReadUnit(m);
  Vec3 t = LoadVector(m, target);
  CameraRecord* c = m.View<CameraRecord>(camera);
  Mat4 f = Load(c->frame);
  Vec3 p = f.row(3);
  Vec3 d{t.x - p.x, t.y - p.y, t.z - p.z};
  float length_squared = LengthSquared(d);
  // A target at the camera's own position gives no direction to look in.
  if (!(length_squared > 0.0f) || !std::isfinite(length_squared)) return;
  Vec3 look = Scale(d, u.one / std::sqrt(length_squared));
  Vec3 up = Load(c->up);
  float side = LengthSquared(Cross(up, look));
  if (!(side > 0.0f) || !std::isfinite(side)) return;  // along the up reference: no side axis
  // Both refusals come before this first store. SetAxisNormalised would also refuse a parallel
  // `up`, but by then the look direction would have changed without the frame.
  Store(c->lookDir, look);
  SetAxisNormalised(f, look, up, u.one);
  StoreFrame4x3(c, f);
  RebuildView(c, u);
}

void FrameMoveLocal(rex::PPCContext& ctx, uint32_t camera, uint32_t offset) {
  const rex::Memory& m = *ctx.memory;
  Vec3 v = LoadVector(m, offset);
  CameraRecord* c = m.View<CameraRecord>(camera);
  Mat4 f = Load(c->frame);
  // The offset is in the camera's own axes: (0, 0, 2) moves it two units along its forward row,
  // whichever way it faces.
  Vec3 step = TransformDirection(f, v);
  Vec3 p = f.row(3);
  f.set_row(3, {p.x + step.x, p.y + step.y, p.z + step.z});
  StoreFrame4x3(c, f);
  RebuildView(c, ReadUnit(m));
}

void FramePitch(rex::PPCContext& ctx, uint32_t camera, float angle) { TurnInPlace(ctx, camera, angle, Turn::kPitch); }
void FrameRoll(rex::PPCContext& ctx, uint32_t camera, float angle) { TurnInPlace(ctx, camera, angle, Turn::kRoll); }

void FrameYaw(rex::PPCContext& ctx, uint32_t camera, float angle) {
  const rex::Memory& m = *ctx.memory;
  Unit u = ReadUnit(m);
  Mat4 turn = RotationY(angle, u);
  CameraRecord* c = m.View<CameraRecord>(camera);
  Mat4 f = Load(c->frame);
  // Turns the axes about the world's Y, unlike pitch and roll, which use the camera's own axes.
  // Row 3 is left out, so the camera turns where it stands.
  for (int r = 0; r < 3; ++r) f.set_row(r, TransformDirection(turn, f.row(r)));
  StoreFrame4x3(c, f);
  RebuildView(c, u);
}

float ValueNoise1D(rex::PPCContext& ctx, int32_t phase) {
  const rex::Memory& m = *ctx.memory;
  const float one = image::Read(m, image::kConstOne);
  const float scale = image::Read(m, image::kNoiseScale);
  // The phase is 16.16 fixed point: 0x00028000 is halfway between lattice points 2 and 3. The
  // shift rounds down for negative phases too, and the low 16 bits still count upward from that
  // point.
  int32_t i = phase >> 16;
  float f = float(uint32_t(phase) & 0xFFFFu) * image::Read(m, image::kNoiseFractionScale);
  // The cosine weight is flat at its start, where the result is the lattice value a, so the noise
  // eases out of each point instead of bending sharply.
  float c = float(std::cos(double(image::Read(m, image::kNoiseHalfTurn) * f)));
  float w = (one - c) * image::Read(m, image::kNoiseHalf);
  float a = NoiseValue(i, scale, one);
  float b = NoiseValue(int32_t(uint32_t(i) + 1u), scale, one);
  return a * (one - w) + b * w;
}

// Advances one camera's shake by one update: sets the level from the timer, samples three noise
// tracks, turns the camera by them and lets the level decay. The turns go into the stored frame
// itself, so successive updates accumulate.
void CameraShakeUpdate(rex::PPCContext& ctx, uint32_t camera) {
  const rex::Memory& m = *ctx.memory;
  const float one = image::Read(m, image::kConstOne);
  // Until the game has its display's refresh rate (the camera records are
  // built before it), or with a rate that is not positive, an update takes
  // no time: the timer and the phase stand still rather than taking an
  // infinite or undefined step.
  const float rate = m.Read<float>(image::Read(image::kGameFrameRate));
  const bool timed = rate > 0.0f;
  CameraRecord* c = m.View<CameraRecord>(camera);
  float timer = c->shakeTimer;
  // Once the timer is negative the level is no longer set here and only the decay below acts on
  // it.
  if (!(timer < 0.0f)) {
    if (timer < image::Read(m, image::kShakeRampTime)) {
      // The level follows the square of g, which rises to one as the timer runs down to zero. With
      // a factor of 0.5, a timer of 1 gives g = 0.5 and a quarter of the strength.
      float g = one - timer * image::Read(m, image::kShakeRampFactor);
      c->shakeLevel = (g * float(c->shakeStrength)) * g;
    }
    if (timed) c->shakeTimer = timer - one / rate;
  }
  int32_t phase = c->shakePhase;
  // The offsets put the axes on different stretches of the same noise, so they do not move
  // together: from phase 0 the second starts past lattice point 35 and the third past 86. The sums
  // are unsigned so that they may wrap.
  float z[3] = {ValueNoise1D(ctx, phase), ValueNoise1D(ctx, int32_t(uint32_t(phase) + 0x234567u)),
                ValueNoise1D(ctx, int32_t(uint32_t(phase) + 0x566757u))};
  c = m.View<CameraRecord>(camera);
  if (timed) {
    // The conversion saturates, so an extreme shake rate cannot overflow the integer; the
    // subtraction then wraps freely.
    int32_t step = rex::SaturateToInt32(image::Read(m, image::kShakePhaseFactor) * (float(c->shakeRate) / rate));
    c->shakePhase = int32_t(uint32_t(phase) - uint32_t(step));
  }
  // Scaling by the field of view gives a narrow, zoomed view smaller angles.
  float g = float(c->shakeLevel) * float(c->fov);
  float angle[3];
  for (int k = 0; k < 3; ++k) {
    angle[k] = image::Read(m, image::kShakeAngleFactor) * ((z[k] * image::Read(m, image::kShakeNoiseFactor)) * g);
  }
  // Each call starts from the frame the previous one stored, and rotations do not commute, so the
  // order is part of the result.
  FramePitch(ctx, camera, angle[0]);
  FrameYaw(ctx, camera, angle[1]);
  FrameRoll(ctx, camera, angle[2]);
  c = m.View<CameraRecord>(camera);
  c->shakeLevel = float(c->shakeLevel) * image::Read(m, image::kShakeDecayFactor);
}

void CameraUpdate(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  Unit u = ReadUnit(m);
  uint32_t record = CurrentCameraAddress(m, game);
  const uint32_t block = game + uint32_t(offsetof(core::Game, transforms));
  // The enumerators are slot numbers of 64-byte matrices in the block.
  auto at = [block](CameraMatrix which) { return block + 64u * uint32_t(which); };
  Matrix4Copy(ctx, at(kCameraFrameCopy), record + uint32_t(offsetof(CameraRecord, frame)));
  Matrix4Copy(ctx, at(kCameraView), record + uint32_t(offsetof(CameraRecord, view)));

  Mat4 mirror = Identity(u);
  mirror.m[1][1] = image::Read(m, image::kMirrorScaleY);
  // For row vectors this maps y to y * scale + term. A scale of -1 and a term of 6 mirror about y
  // = 3, taking 5 to 1. The mirror stands left of the view, so world points are reflected before
  // they are viewed.
  mirror.m[3][1] = m.Read<float>(image::Read(image::kReflectionPlaneTerm));
  const Mat4 view = LoadMatrix(m, at(kCameraView));
  const Mat4 reflected = Multiply4x4(mirror, view);
  StoreMatrix(m, at(kReflectedView), reflected);

  // The products use the projection of the previous update.
  const Mat4 projection = LoadMatrix(m, at(kProjectionMatrix));
  const Mat4 scene_world = LoadMatrix(m, at(kSceneWorld));
  const Mat4 aux_world = LoadMatrix(m, at(kAuxWorld));
  // Points pass through world, view and projection in that order. The transpose puts each column
  // of the product in a row, so one stored row yields one clip component by a dot product.
  StoreMatrix(m, at(kSceneViewProjection), Transpose(Multiply4x4(Multiply4x4(scene_world, view), projection)));
  StoreMatrix(m, at(kAuxViewProjection), Transpose(Multiply4x4(Multiply4x4(aux_world, view), projection)));
  StoreMatrix(m, at(kReflectedViewProjection),
              Transpose(Multiply4x4(Multiply4x4(scene_world, reflected), projection)));

  const CameraRecord* c = m.View<CameraRecord>(record);
  SinCos sc = SeriesSinCos(ReadSinCosSeries(m), image::Read(m, image::kFovHalf) * float(c->fov));
  // The cotangent scales y, and dividing it by the aspect ratio scales x: an angle of 45 degrees
  // gives 1, and an aspect of 2 makes x 0.5. The angle must not have a sine of zero.
  float cot = sc.cos / sc.sin;
  Mat4 p{};
  p.m[0][0] = cot / float(c->aspectRatio);
  p.m[1][1] = cot;
  p.m[2][2] = image::Read(m, image::kDepthScale);
  p.m[2][3] = 1.0f;
  p.m[3][2] = image::Read(m, image::kDepthOffset);
  // This adds a multiple of view z to clip y. As w is also view z, the divide turns it into a
  // constant shift, the same at every depth: 0.1 moves the picture by 0.1 in clip units.
  p.m[2][1] = 0.0f + m.Read<float>(image::Read(image::kOptionsBlock) + image::kProjectionYOffsetOffset);
  StoreMatrix(m, at(kProjectionMatrix), p);
}

}  // namespace zt::guest::scene
