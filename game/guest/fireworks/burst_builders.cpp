/*
 * Turns a section of firework settings into spark emitters and queues them to start. A builder
 * typically allocates an emitter, fills its colour keys, hangs an optional trail emitter on it,
 * gives it a spark shape, sets size, life and motion, writes the section's layers and pushes a
 * StartEmitter command on the game's ring. Seven kinds differ just in a row of constants and share
 * BuildMember; the others are written out, among them one that chains two emitters, one that
 * scatters many and one that traces a model. Objects live in guest memory and are passed as
 * addresses, with views taken again after calls that may allocate.
 */
#include "game/guest/fireworks/burst_builders.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "console/crt/runtime_library.h"
#include "game/guest/core/file_helpers.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/spark_records.h"
#include "game/guest/fireworks/spark_shapes.h"
#include "game/guest/scene/view_projection.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

// The most emitters one scattered burst makes: the pool's running-emitter
// records.
constexpr uint32_t kScatterEmittersMax = kActiveEmitterCount;

// Many constants serve in more than one role, for example kBurstTrailRadius as a drag. Judge a
// value by the field it is assigned to, not by its name, and expect a changed constant to affect
// several kinds.
float K(rex::PPCContext& ctx, const image::Float& value) { return image::Read(*ctx.memory, value); }

// Use the pointer for a run of plain field writes and fetch it again after calls, as the builders
// do.
Emitter* E(rex::PPCContext& ctx, uint32_t emitter) { return ctx.memory->View<Emitter>(emitter); }

// A four-lane value on the guest stack for one call.
class Lanes {
 public:
  Lanes(rex::PPCContext& ctx, float x, float y, float z, float w) : record_(ctx) {
    Vec4* v = ctx.memory->View<Vec4>(record_.address());
    v->v[0] = x;
    v->v[1] = y;
    v->v[2] = z;
    v->v[3] = w;
  }
  // With equal lanes, one gives opaque white and zero gives fully transparent black, the two key
  // values that need no palette.
  Lanes(rex::PPCContext& ctx, float all) : Lanes(ctx, all, all, all, all) {}
  uint32_t address() const { return record_.address(); }

 private:
  // Keeps the stack space until the object is destroyed, so address() is good for calls made
  // within its scope.
  rex::StackRecord<Vec4> record_;
};

void AddKey(rex::PPCContext& ctx, uint32_t list, float value, float duration) {
  Lanes v(ctx, value);
  EmitterAddKey(ctx, list, v.address(), duration);
}

// `index` picks the palette row and `column` the colour in it; PaletteKeyValue deals with values
// outside the table.
void AddPaletteKey(rex::PPCContext& ctx, uint32_t list, uint32_t index, uint32_t column, float duration) {
  rex::StackRecord<Vec4> v(ctx);
  PaletteKeyValue(ctx, v.address(), index, column);
  EmitterAddKey(ctx, list, v.address(), duration);
}

// Refers straight into guest memory. The builders copy the result into a local, so the values they
// use stay the same across the calls that follow.
const FireworkSection& Section(rex::PPCContext& ctx, uint32_t section) {
  return *ctx.memory->View<FireworkSection>(section);
}

// The trail emitter as the builders attach it: a counted reference in the
// child slot and the child flag.
uint32_t AttachTrail(rex::PPCContext& ctx, uint32_t e, uint32_t flags, float first, float second) {
  // Flags of 0 ask for no trail, and a failed allocation gives 0 as well; either way the emitter
  // simply goes without a child.
  const uint32_t trail = CreateBurstEmitter(ctx, flags, first, second);
  // Clears the whole word, so any other flag, such as kEmitterHasNext, must be set after this
  // call.
  E(ctx, e)->flags = 0;
  if (trail != 0) {
    EmitterRefSet(ctx, e + kChildSlot, trail);
    E(ctx, e)->flags = E(ctx, e)->flags | kEmitterHasChild;
  }
  return trail;
}

// Layer 1 into the emitter, layer 2 into its trail emitter when it has one.
void WriteLayers(rex::PPCContext& ctx, uint32_t e, uint32_t section) {
  const FireworkSection s = Section(ctx, section);
  const float birth1 = TokenFloatA(ctx, uint32_t(int32_t(s.layer1Class)));
  const float death1 = TokenFloatB(ctx, uint32_t(int32_t(s.layer1Class)));
  Emitter* em = E(ctx, e);
  em->texRow = s.layer1IntParam;
  em->paramBirth = birth1;
  em->paramDeath = death1;
  em->spinRate = s.layer1FloatParam;
  const uint32_t child = em->child;
  // Without a trail emitter the section's layer 2 values have no use and are left unread.
  if (child == 0) return;
  const float birth2 = TokenFloatA(ctx, uint32_t(int32_t(s.layer2Class)));
  const float death2 = TokenFloatB(ctx, uint32_t(int32_t(s.layer2Class)));
  Emitter* c = E(ctx, child);
  c->paramBirth = birth2;
  c->paramDeath = death2;
  c->texRow = s.layer2IntParam;
  c->spinRate = s.layer2FloatParam;
}

uint32_t Ring(rex::PPCContext& ctx) { return ctx.memory->Read<uint32_t>(image::Read(image::kGameCommandRing)); }

// The StartEmitter command of a burst: position and w ConstOne, velocity
// and w ConstZero, white, `mode`. An emitter whose command finds no room is
// destroyed rather than left allocated.
void Push(rex::PPCContext& ctx, uint32_t e, uint32_t position, uint32_t velocity, int32_t mode,
          float run_duration = 0.0f, const float* offset = nullptr) {
  rex::Memory& m = *ctx.memory;
  rex::StackRecord<StartEmitterCommand> cmd(ctx);
  StartEmitterCommand* c = m.View<StartEmitterCommand>(cmd.address());
  // `position` and `velocity` are guest addresses of three floats each, read now, at the push;
  // `offset` is an ordinary host array that shifts the position alone.
  for (uint32_t i = 0; i < 3; ++i) {
    const float p = m.Read<float>(position + 4 * i);
    c->emitPosition[i] = offset != nullptr ? p + offset[i] : p;
    c->emitVelocity[i] = m.Read<float>(velocity + 4 * i);
  }
  c->emitPosition[3] = K(ctx, image::kConstOne);
  c->emitVelocity[3] = K(ctx, image::kClearedFieldFloat);
  c->sparkColour = 0xFFFFFFFFu;
  // Means different things by mode: kind 8 passes its start delay, kind 16 its point count divided
  // by its amount, and the other builders leave it at 0.
  c->runDuration = run_duration;
  c->emitMode = mode;
  c->emitter = e;
  PushStartEmitter(ctx, Ring(ctx), cmd.address());
}

// Gives 0 when there is no memory, and the builders then give up the burst.
uint32_t NewEmitter(rex::PPCContext& ctx) {
  const uint32_t e = console::OperatorNew(ctx, kEmitterSize);
  return e != 0 ? EmitterInit(ctx, e) : 0;
}

// A ball shape of `speed`, `spread` and scale lanes (x, y, z, w).
uint32_t NewBall(rex::PPCContext& ctx, float speed, float spread, float sx, float sy, float sz, float sw) {
  const uint32_t shape = console::OperatorNew(ctx, sizeof(SparkShapeBall));
  // A shape that cannot be allocated is 0, and the caller stores that 0 as the emitter's shape.
  if (shape == 0) return 0;
  Lanes scale(ctx, sx, sy, sz, sw);
  return SparkShapeBallInit(ctx, shape, scale.address(), speed, spread);
}

// The members of the family: their shape and constants.
enum class Shape { kShell, kFilled, kStretched, kRing, kCircle };
// Holds pointers to the constants rather than their values: the numbers are in guest memory and
// need a context to read, while these tables are fixed at compile time.
struct Member {
  Shape shape;
  // Used for both birth and death size, so a member's sparks are given no change of size over
  // their life.
  const image::Float* size;
  const image::Float* velocityShare;
  const image::Float* drag;
  // Multiplied by the section's floatParam2 before use.
  const image::Float* gravity;
  // Passed to SetEmitterKeys as `t`, which matters for scheme 0 alone; the other schemes have
  // their own step.
  const image::Float* keyTime;
  // The radius of the trail's shell shape; trailSecond is its speed.
  const image::Float* trailFirst;
  const image::Float* trailSecond;
  bool spreadLife;  // lifeMax = floatParam3 + BurstLifeSpread, else floatParam3
};

constexpr Member kKind0{Shape::kShell, &image::kBurstSizeA, &image::kBurstVelocityShare, &image::kBurstDragA,
                        &image::kConstGravity, &image::kBurstKeyTimeA, &image::kBurstTrailRadius,
                        &image::kBurstTrailSpeed, true};
// Differs from kind 0 in size and drag.
constexpr Member kKind9{Shape::kShell, &image::kBurstSizeB, &image::kBurstVelocityShare, &image::kBurstDragD,
                        &image::kConstGravity, &image::kBurstKeyTimeA, &image::kBurstTrailRadius,
                        &image::kBurstTrailSpeed, true};
constexpr Member kKind2{Shape::kFilled, &image::kBurstSizeB, &image::kConstOne, &image::kBurstDragB,
                        &image::kConstGravity, &image::kBurstKeyTimeA, &image::kBurstTrailRadius,
                        &image::kBurstTrailSpeed, true};
// Differs from kind 2 in drag.
constexpr Member kKind5{Shape::kFilled, &image::kBurstSizeB, &image::kConstOne, &image::kBurstDragC,
                        &image::kConstGravity, &image::kBurstKeyTimeA, &image::kBurstTrailRadius,
                        &image::kBurstTrailSpeed, true};
// The one member with a stretched ball; several of its values are borrowed from constants named
// for other uses.
constexpr Member kKind7{Shape::kStretched, &image::kBurstSizeA, &image::kBurstLifeSpread, &image::kBurstTrailRadius,
                        &image::kBurstGravityB, &image::kBurstKeyTimeB, &image::kBurstLifeSpread,
                        &image::kBurstTrailSpeedB, true};
// The one member without a life spread: all sparks of the ring get the same life, so they go out
// together.
constexpr Member kKind4{Shape::kRing, &image::kBurstSizeA, &image::kBurstVelocityShare, &image::kBurstLifeSpread,
                        &image::kConstGravity, &image::kBurstKeyTimeB, &image::kBurstTrailRadius,
                        &image::kBurstTrailSpeed, false};
// The one member whose shape reads the matrix argument.
constexpr Member kKind1{Shape::kCircle, &image::kBurstSizeB, &image::kBurstVelocityShare, &image::kBurstDragA,
                        &image::kConstGravity, &image::kBurstKeyTimeA, &image::kBurstTrailRadius,
                        &image::kBurstTrailSpeed, true};

void BuildMember(rex::PPCContext& ctx, const Member& k, uint32_t position, uint32_t velocity, uint32_t a,
                 uint32_t section, uint32_t matrix) {
  const uint32_t e = NewEmitter(ctx);
  if (e == 0) return;  // no emitter: the burst is abandoned
  const FireworkSection s = Section(ctx, section);
  // `a` is the palette row the scheme's colours come from.
  SetEmitterKeys(ctx, e + kKeyListOffset, uint32_t(int32_t(s.keyScheme)), a, K(ctx, *k.keyTime));
  AttachTrail(ctx, e, uint32_t(int32_t(s.emitterFlags)), K(ctx, *k.trailFirst), K(ctx, *k.trailSecond));

  const float one = K(ctx, image::kConstOne);
  const float zero = K(ctx, image::kClearedFieldFloat);
  const float fp1 = s.floatParam1, fp2 = s.floatParam2, fp3 = s.floatParam3;
  // floatParam2 scales the burst as a whole: it multiplies the launch speed here and the gravity
  // below. With floatParam1 at 40 and floatParam2 at 1.5 the speed is 60.
  const float speed = fp1 * fp2;
  uint32_t shape = 0;
  switch (k.shape) {
    // The first two cases differ just in the spread argument, zero or one; the stretched ball is
    // the shell with another y scale.
    case Shape::kShell: shape = NewBall(ctx, speed, zero, one, one, one, one); break;
    case Shape::kFilled: shape = NewBall(ctx, speed, one, one, one, one, one); break;
    case Shape::kStretched: shape = NewBall(ctx, speed, zero, one, K(ctx, image::kBurstStretch), one, one); break;
    case Shape::kRing:
      if (uint32_t r = console::OperatorNew(ctx, sizeof(SparkShapeRing)); r != 0) {
        shape = SparkShapeRingInit(ctx, r, K(ctx, image::kBurstRingScale) * fp2, speed, one);
      }
      break;
    case Shape::kCircle:
      if (uint32_t c = console::OperatorNew(ctx, sizeof(SparkShapeCircle)); c != 0) {
        shape = SparkShapeCircleInit(ctx, c, matrix, speed, K(ctx, image::kBurstStretch),
                                     K(ctx, image::kBurstCircleC), uint32_t(int32_t(s.sparkCount)));
      }
      break;
  }

  // Taken after the trail and the shape have been allocated, not kept from before.
  Emitter* em = E(ctx, e);
  em->sizeBirth = K(ctx, *k.size);
  em->sizeDeath = K(ctx, *k.size);
  // The count goes through unsigned, so -1 becomes about 4.29 billion rather than a negative
  // amount.
  em->amount = float(uint32_t(int32_t(s.sparkCount)));
  em->lifeMin = fp3;
  em->lifeMax = k.spreadLife ? fp3 + K(ctx, image::kBurstLifeSpread) : fp3;
  em->velocityShare = K(ctx, *k.velocityShare);
  em->drag = K(ctx, *k.drag);
  em->gravity = K(ctx, *k.gravity) * fp2;
  em->shape = shape;
  WriteLayers(ctx, e, section);
  // Pushed last, when every field is set, because the command hands the emitter over to whatever
  // empties the ring.
  Push(ctx, e, position, velocity, kEmitBurst);
}

}  // namespace

// Makes a trail emitter from two separate choices in `flags`: bits 0x10 and 0x40 pick the life
// range, bits 0x01 and 0x04 the sizes and amount. In each pair the first one tested wins. For
// example, 0x41 takes life range C with size A, and 0x02, which matches no test, takes the last
// branch of both.
uint32_t CreateBurstEmitter(rex::PPCContext& ctx, uint32_t flags, float radius, float speed) {
  if (flags == 0) return 0;
  const image::Float *life_min, *life_max, *size_birth, *size_death, *amount;
  if (flags & 0x10) {
    life_min = &image::kTrailDamping, life_max = &image::kTrailLifeMaxB;
  } else if (flags & 0x40) {
    life_min = &image::kTrailLifeMinC, life_max = &image::kTrailLifeMaxC;
  } else {
    life_min = &image::kBurstDragB, life_max = &image::kTrailPointSize;
  }
  if (flags & 0x01) {
    size_birth = &image::kTrailSizeA, size_death = &image::kTrailSizeA, amount = &image::kTrailAmountA;
  } else if (flags & 0x04) {
    size_birth = &image::kTrailSizeB1, size_death = &image::kTrailSizeB2, amount = &image::kTrailSizeB2;
  } else {
    size_birth = &image::kTrailSizeC1, size_death = &image::kTrailSizeC2, amount = &image::kBurstSizeB;
  }
  const uint32_t e = NewEmitter(ctx);
  if (e == 0) return 0;
  const float one = K(ctx, image::kConstOne);
  const float zero = K(ctx, image::kClearedFieldFloat);
  Emitter* em = E(ctx, e);
  em->drag = K(ctx, image::kTrailPointSize);
  em->flags = 0;
  em->velocityShare = zero;
  em->gravity = K(ctx, image::kConstGravity);
  // White for a duration of one, then a zero key that ends the list: the trail fades from white to
  // nothing over its whole life.
  AddKey(ctx, e + kKeyListOffset, one, one);
  AddKey(ctx, e + kKeyListOffset, zero, zero);
  em = E(ctx, e);
  em->lifeMin = K(ctx, *life_min);
  em->lifeMax = K(ctx, *life_max);
  em->sizeBirth = K(ctx, *size_birth);
  em->sizeDeath = K(ctx, *size_death);
  // The shape is allocated before the view is taken again; if there is no memory, 0 is stored.
  uint32_t shape = console::OperatorNew(ctx, sizeof(SparkShapeShell));
  if (shape != 0) shape = SparkShapeShellInit(ctx, shape, radius, speed);
  em = E(ctx, e);
  em->amount = K(ctx, *amount);
  em->shape = shape;
  return e;
}

// Looks up one palette colour and writes it to `out` as four float lanes.
void PaletteKeyValue(rex::PPCContext& ctx, uint32_t out, uint32_t index, uint32_t column) {
  const rex::Memory& m = *ctx.memory;
  const auto* table = m.View<core::ColourTable>(image::Read(image::kPaletteFile));
  // Stays the result when the table has no rows or the column lies outside it, so a key still gets
  // a defined colour.
  uint32_t colour = core::kOpaqueBlack;
  const int32_t rows = table->rowCount, columns = table->columnCount;
  // The column is widened to 64 bits so that a huge unsigned value is not taken for a negative
  // one. Compared as signed numbers, a column count of 0 or below rejects every column.
  if (table->rows != 0 && rows > 0 && int64_t(column) < columns) {
    // An index past the palette takes its last row rather than reading
    // beyond the table.
    const uint32_t row = std::min<uint32_t>(index, uint32_t(rows - 1));
    // The table holds a pointer for each row, and each row is an array of 4-byte colours, hence
    // two reads.
    const uint32_t row_address = m.Read<uint32_t>(table->rows + 4 * row);
    colour = m.Read<uint32_t>(row_address + 4 * column);
  }
  // Bytes alpha, red, green, blue to lanes red, green, blue, alpha.
  const uint32_t bytes[4] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, colour >> 24};
  const image::Float* scale[4] = {&image::kKeyColourScaleX, &image::kKeyColourScaleY, &image::kKeyColourScaleZ,
                                  &image::kKeyColourScaleW};
  const image::Float* bias[4] = {&image::kColourUnpackBiasX, &image::kColourUnpackBiasY,
                                 &image::kColourUnpackBiasZ, &image::kColourUnpackBiasW};
  Vec4* v = m.View<Vec4>(out);
  for (int i = 0; i < 4; ++i) {
    // Puts the byte into the lowest mantissa bits of 1.0, giving 1 + byte / 2^23: 0 becomes 1.0
    // and 255 about 1.0000304. The scale and bias then turn this small step into the lane's value,
    // so they must be changed together.
    const float f = std::bit_cast<float>(0x3F800000u | bytes[i]);
    const float scaled = f * image::Read(m, *scale[i]);
    v->v[i] = scaled + image::Read(m, *bias[i]);
  }
}

void SetEmitterKeys(rex::PPCContext& ctx, uint32_t key_list, uint32_t scheme, uint32_t index, float t) {
  // Keys are appended, so keys from before would otherwise stay in front of the new ones.
  EmitterClearKeys(ctx, key_list);
  const float one = K(ctx, image::kConstOne);
  const float zero = K(ctx, image::kClearedFieldFloat);
  // The colours of each scheme (column numbers; 5 is white) and its step.
  struct Scheme {
    int count;
    uint8_t columns[6];
    // Null means that the caller's `t` divides the time instead.
    const image::Float* step;
  };
  static constexpr Scheme kSchemes[8] = {
      {2, {0, 0}, nullptr},
      {3, {0, 0, 5}, &image::kSwayRate3},
      {3, {0, 0, 1}, &image::kSwayRate3},
      {3, {0, 0, 1}, &image::kSwayRate3},
      {4, {0, 0, 1, 2}, &image::kSparkleLifetimeBase},
      {5, {0, 0, 1, 2, 3}, &image::kBurstVelocityShare},
      {6, {0, 0, 1, 2, 3, 4}, &image::kKeyStepLong},
      {3, {0, 0, 4}, &image::kSwayRate3},
  };
  // Also guards the table index: a negative scheme arrives as a large unsigned number. Any scheme
  // past 7 leaves just the closing key below.
  if (scheme < 8) {
    const Scheme& s = kSchemes[scheme];
    for (int i = 0; i < s.count; ++i) {
      // Scheme 0 with t = 0.25 gives durations of 0.75 and 0.25, which sum to 1. With a step,
      // every coloured key lasts that step: scheme 4 has four keys of equal length.
      const float d = s.step != nullptr ? K(ctx, *s.step) : (i == 0 ? one - t : t);
      if (s.columns[i] == 5) {
        AddKey(ctx, key_list, one, d);
      } else {
        AddPaletteKey(ctx, key_list, index, s.columns[i], d);
      }
    }
  }
  // Every scheme ends on a zero key, so the sparks fade out to nothing.
  AddKey(ctx, key_list, zero, zero);
}

// Unlike SetEmitterKeys it adds no closing zero key: the last colour of the pattern is where the
// sparks end.
void SetEmitterKeysKind3(rex::PPCContext& ctx, uint32_t key_list, uint32_t pattern, uint32_t index) {
  EmitterClearKeys(ctx, key_list);
  // An unknown pattern leaves the list empty, since the old keys are already cleared.
  if (pattern > 7) return;
  // (row offset, column) per key; column 5 is white. The durations: every
  // key but the last takes the pattern's step, the last ConstZero.
  struct Key {
    // The row is an offset from the caller's palette index. Pattern 2 alone uses it, to end on the
    // next row's first colour; past the last row PaletteKeyValue gives the last row.
    uint8_t row, column;
  };
  struct Pattern {
    int count;
    Key keys[6];
    const image::Float* step;
  };
  static constexpr Pattern kPatterns[8] = {
      {2, {{0, 0}, {0, 0}}, &image::kConstOne},
      {3, {{0, 0}, {0, 0}, {0, 5}}, &image::kRingJitterCentre},
      {3, {{0, 0}, {0, 0}, {1, 0}}, &image::kRingJitterCentre},
      {3, {{0, 0}, {0, 0}, {0, 1}}, &image::kRingJitterCentre},
      {4, {{0, 0}, {0, 0}, {0, 1}, {0, 2}}, &image::kPaletteKeyStepFour},
      {5, {{0, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}, &image::kStarDrag},
      {6, {{0, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}, &image::kBurstSecondTilt},
      {3, {{0, 0}, {0, 0}, {0, 4}}, &image::kRingJitterCentre},
  };
  const Pattern& p = kPatterns[pattern];
  for (int i = 0; i < p.count; ++i) {
    // Pattern 4 has four keys: three take the step and the fourth takes zero, as nothing follows
    // it.
    const float d = i + 1 < p.count ? K(ctx, *p.step) : K(ctx, image::kClearedFieldFloat);
    if (p.keys[i].column == 5) {
      AddKey(ctx, key_list, K(ctx, image::kConstOne), d);
    } else {
      AddPaletteKey(ctx, key_list, index + p.keys[i].row, p.keys[i].column, d);
    }
  }
}

// The unnamed parameter is unused but keeps `section` in the position that callers by address
// expect; the other builders have it for the same reason. The final 0 stands for the matrix, which
// this shape does not read.
void BuildBurstKind0(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  BuildMember(ctx, kKind0, position, velocity, a, section, 0);
}
void BuildBurstKind1(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section, uint32_t matrix) {
  BuildMember(ctx, kKind1, position, velocity, a, section, matrix);
}
void BuildBurstKind2(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  BuildMember(ctx, kKind2, position, velocity, a, section, 0);
}
void BuildBurstKind4(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  BuildMember(ctx, kKind4, position, velocity, a, section, 0);
}
void BuildBurstKind5(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  BuildMember(ctx, kKind5, position, velocity, a, section, 0);
}
void BuildBurstKind7(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  BuildMember(ctx, kKind7, position, velocity, a, section, 0);
}
void BuildBurstKind9(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  BuildMember(ctx, kKind9, position, velocity, a, section, 0);
}

// Takes the same steps as BuildMember does for a shell, with constants of its own and a velocity
// share of one.
void BuildBurstKind6(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  const uint32_t e = NewEmitter(ctx);
  if (e == 0) return;
  const FireworkSection s = Section(ctx, section);
  // The key time again counts for scheme 0 alone.
  SetEmitterKeys(ctx, e + kKeyListOffset, uint32_t(int32_t(s.keyScheme)), a, K(ctx, image::kSkeletonKeyTime));
  AttachTrail(ctx, e, uint32_t(int32_t(s.emitterFlags)), K(ctx, image::kBurstTrailRadius),
              K(ctx, image::kBurstTrailSpeed));
  const float one = K(ctx, image::kConstOne);
  const uint32_t shape = NewBall(ctx, float(s.floatParam1) * float(s.floatParam2),
                                 K(ctx, image::kClearedFieldFloat), one, one, one, one);
  Emitter* em = E(ctx, e);
  em->velocityShare = one;
  em->drag = K(ctx, image::kSkeletonDrag);
  em->gravity = K(ctx, image::kSkeletonGravity) * float(s.floatParam2);
  em->sizeBirth = em->sizeDeath = K(ctx, image::kSkeletonSize);
  em->lifeMin = s.floatParam3;
  em->lifeMax = float(s.floatParam3) + K(ctx, image::kBurstLifeSpread);
  em->shape = shape;
  em->amount = float(uint32_t(int32_t(s.sparkCount)));
  WriteLayers(ctx, e, section);
  Push(ctx, e, position, velocity, kEmitBurst);
}

// Uses the circle shape of kind 1, placed by `matrix`, with other variation, size, drag and
// gravity constants.
void BuildBurstKind10(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                      uint32_t section, uint32_t matrix) {
  const uint32_t e = NewEmitter(ctx);
  if (e == 0) return;
  const FireworkSection s = Section(ctx, section);
  SetEmitterKeys(ctx, e + kKeyListOffset, uint32_t(int32_t(s.keyScheme)), a, K(ctx, image::kRingBurstKeyTime));
  AttachTrail(ctx, e, uint32_t(int32_t(s.emitterFlags)), K(ctx, image::kBurstTrailRadius),
              K(ctx, image::kBurstTrailSpeed));
  uint32_t shape = console::OperatorNew(ctx, sizeof(SparkShapeCircle));
  // A failed allocation skips the setup and leaves shape at 0.
  if (shape != 0) {
    shape = SparkShapeCircleInit(ctx, shape, matrix, float(s.floatParam1) * float(s.floatParam2),
                                 K(ctx, image::kSkeletonDrag), K(ctx, image::kRingBurstVariation),
                                 uint32_t(int32_t(s.sparkCount)));
  }
  Emitter* em = E(ctx, e);
  em->sizeBirth = em->sizeDeath = K(ctx, image::kRingBurstSize);
  em->velocityShare = K(ctx, image::kBurstSecondTilt);
  em->drag = K(ctx, image::kRingBurstDrag);
  em->gravity = K(ctx, image::kRingBurstGravity) * float(s.floatParam2);
  em->lifeMin = s.floatParam3;
  em->lifeMax = float(s.floatParam3) + K(ctx, image::kBurstLifeSpread);
  em->shape = shape;
  em->currentBlock = 0;
  em->amount = float(uint32_t(int32_t(s.sparkCount)));
  WriteLayers(ctx, e, section);
  Push(ctx, e, position, velocity, kEmitBurst);
}

// Builds a burst in two stages: a shell emitter whose sparks, when they die, set off a star
// emitter linked as its next. Both are fully set up here, but the shell alone is pushed.
void BuildBurstKind3(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  rex::Memory& m = *ctx.memory;
  const FireworkSection s = Section(ctx, section);
  const float one = K(ctx, image::kConstOne);
  const float zero = K(ctx, image::kClearedFieldFloat);
  const float tempo = image::Read(m, image::kChartTempo);
  // The life is given in beats and divided by the tempo, so the second stage keeps to the music: 2
  // beats at a tempo of 4 beats per unit of time would be 0.5.
  const float shell_life = K(ctx, image::kShellLifeBeats) / tempo;
  const uint32_t star = NewEmitter(ctx);
  const uint32_t shell = NewEmitter(ctx);
  // Both emitters are allocated before either is filled in, so if one is lacking the other can be
  // deleted with nothing attached to it yet.
  if (star == 0 || shell == 0) {
    console::OperatorDelete(ctx, star);
    console::OperatorDelete(ctx, shell);
    return;
  }
  const float speed = float(s.floatParam1) * float(s.floatParam2);

  // The star emitter runs only where the shell's sparks die.
  AddKey(ctx, star + kKeyListOffset, one, one);
  AddKey(ctx, star + kKeyListOffset, zero, zero);
  const uint32_t child = AttachTrail(ctx, star, uint32_t(int32_t(s.emitterFlags)),
                                     K(ctx, image::kBurstTrailRadius), K(ctx, image::kBurstTrailSpeed));
  // The stars' speed is a fixed share of the shell's, so both grow together with the section's
  // parameters.
  const uint32_t star_shape = NewBall(ctx, K(ctx, image::kRingJitterCentre) * speed, one, one, one, one, one);
  Emitter* st = E(ctx, star);
  st->velocityShare = K(ctx, image::kStarShare);
  st->drag = K(ctx, image::kStarDrag);
  st->gravity = float(s.floatParam2) * K(ctx, image::kRingBurstGravity);
  st->sizeBirth = st->sizeDeath = K(ctx, image::kStarSize);
  // No life spread: the stars of one burst end together.
  st->lifeMin = st->lifeMax = s.floatParam3;
  st->shape = star_shape;
  st->amount = K(ctx, image::kBurstTrailSpeed);
  WriteLayers(ctx, star, section);

  SetEmitterKeysKind3(ctx, shell + kKeyListOffset, uint32_t(int32_t(s.keyScheme)), a);
  Emitter* sh = E(ctx, shell);
  // Cleared first, because the two link flags below are added to the word one by one.
  sh->flags = 0;
  if (child != 0) {
    // The shell shares the star's trail emitter instead of making a second one; each parent holds
    // its own counted reference.
    EmitterRefSet(ctx, shell + kChildSlot, child);
    E(ctx, shell)->flags = E(ctx, shell)->flags | kEmitterHasChild;
  }
  // The link and its flag belong together; the star is never pushed itself and depends on them to
  // run.
  EmitterRefSet(ctx, shell + kNextSlot, star);
  E(ctx, shell)->flags = E(ctx, shell)->flags | kEmitterHasNext;
  const uint32_t shell_shape = NewBall(ctx, speed, one, one, one, one, one);
  sh = E(ctx, shell);
  sh->drag = K(ctx, image::kStarDrag);
  sh->gravity = float(s.floatParam2) * K(ctx, image::kRingBurstGravity);
  sh->velocityShare = one;
  sh->sizeBirth = sh->sizeDeath = K(ctx, image::kRingBurstSize);
  // Minimum and maximum are equal, so all shell sparks die at the same moment and the stars go off
  // at once.
  sh->lifeMin = sh->lifeMax = shell_life;
  sh->shape = shell_shape;
  sh->amount = float(uint32_t(int32_t(s.sparkCount)));
  // Writes layer 2 into the shared trail a second time, with values from the same section.
  WriteLayers(ctx, shell, section);
  Push(ctx, shell, position, velocity, kEmitBurst);

  if (const uint32_t holder = m.Read<uint32_t>(image::Read(image::kCurrentPlayHolder)); holder != 0) {
    // Sets the sound countdown to the shell's life, so that it runs out as the stars go off. With
    // no current play holder there is nothing to set.
    m.Write<float>(holder + image::kPlayHolderSoundCountdown, shell_life);
  }
}

void BuildBurstKind8(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                     uint32_t section) {
  rex::Memory& m = *ctx.memory;
  // One emitter per spark, each held by a running-emitter record from its
  // push until its delay has passed: past the pool's records none could
  // start. The count reads unsigned, so a negative one from a settings file
  // asks for billions; it is bounded like the sparks of the other builders,
  // which stop at the live-spark cap.
  for (uint32_t i = 0; i < std::min(uint32_t(m.View<FireworkSection>(section)->sparkCount), kScatterEmittersMax);
       ++i) {
    // Copied anew for each spark, as the loop's limit is also read anew.
    const FireworkSection s = Section(ctx, section);
    const uint32_t e = NewEmitter(ctx);
    // Stops the whole scatter; the emitters pushed in earlier rounds stay queued.
    if (e == 0) return;
    SetEmitterKeys(ctx, e + kKeyListOffset, uint32_t(int32_t(s.keyScheme)), a, K(ctx, image::kRingBurstKeyTime));
    const float one = K(ctx, image::kConstOne);
    const float zero = K(ctx, image::kClearedFieldFloat);
    // The speed comes from a constant here, because floatParam1 sets how far the bursts are
    // scattered instead.
    const uint32_t shape = NewBall(ctx, float(s.floatParam2) * K(ctx, image::kScatterSpeed), one, one, one, one,
                                   one);
    AttachTrail(ctx, e, uint32_t(int32_t(s.emitterFlags)), K(ctx, image::kBurstTrailRadius),
                K(ctx, image::kBurstTrailSpeed));
    Emitter* em = E(ctx, e);
    // With a share of zero, unlike the other kinds' main emitters.
    em->velocityShare = zero;
    em->drag = K(ctx, image::kScatterDrag);
    em->gravity = float(s.floatParam2) * K(ctx, image::kScatterGravity);
    em->sizeBirth = em->sizeDeath = K(ctx, image::kRingBurstSize);
    em->amount = K(ctx, image::kScatterAmount);
    em->lifeMin = s.floatParam3;
    em->lifeMax = float(s.floatParam3) + K(ctx, image::kBurstLifeSpread);
    em->shape = shape;
    WriteLayers(ctx, e, section);

    float offset[3] = {zero, zero, zero};
    // The first burst stays exactly at the given position; the later ones are moved.
    if (i > 0) {
      const float scale = K(ctx, image::kScatterSpreadScale);
      for (float& o : offset) {
        const float u = float(core::DrawRandom(m));
        // Scales the draw and subtracts one, with a single rounding. If u * scale is 0.5, centred
        // is -0.5, and with floatParam1 at 10 and floatParam2 at 2 the offset is -10. Each later
        // burst takes three draws, for x, y and z in that order, so changing their number shifts
        // every later random value.
        const float centred = std::fma(u, scale, -one);
        o = (centred * float(s.floatParam1)) * float(s.floatParam2);
      }
    }
    const float tempo = image::Read(m, image::kChartTempo);
    // Starts are spaced evenly in beats, the first without delay. With a tempo of 2 and 0.5 delay
    // beats, burst 3 would wait 3 / 2 * 0.5 = 0.75.
    const float delay = (float(i) / tempo) * K(ctx, image::kScatterDelayBeats);
    Push(ctx, e, position, velocity, kEmitDelayed, delay, offset);
  }
}

// Traces a point model with sparks, turned to the camera and swaying with the song. From `model`
// it reads the point count at +0, a rate scale at +12, a size scale at +16 and the sway amplitudes
// at +20 to +28.
void BuildBurstKind16(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t,
                      uint32_t section, uint32_t model) {
  if (model == 0) return;
  rex::Memory& m = *ctx.memory;
  const uint32_t e = NewEmitter(ctx);
  if (e == 0) return;
  const FireworkSection s = Section(ctx, section);
  SetEmitterKeys(ctx, e + kKeyListOffset, uint32_t(int32_t(s.keyScheme)), a, K(ctx, image::kBurstKeyTimeA));
  AttachTrail(ctx, e, uint32_t(int32_t(s.emitterFlags)), K(ctx, image::kBurstTrailRadius),
              K(ctx, image::kBurstTrailSpeed));
  Emitter* em = E(ctx, e);
  em->velocityShare = K(ctx, image::kBurstTrailRadius);
  em->drag = K(ctx, image::kBurstDragA);
  em->gravity = K(ctx, image::kConstGravity) * float(s.floatParam2);
  // One fixed life for all sparks, so the figure disappears as evenly as it was drawn.
  em->lifeMin = em->lifeMax = s.floatParam3;
  em->sizeBirth = em->sizeDeath = K(ctx, image::kBurstSizeB);

  // The sway angles from the song position (the play time that play and
  // the visualizer keep running); amplitudes at the shape's +24, +28, +20.
  const uint32_t game = image::Read(image::kGame);
  const float t = m.Read<float>(game + core::kGameSongPosition);
  const image::Float* rates[3] = {&image::kSwayRate1, &image::kSwayRate2, &image::kSwayRate3};
  // Paired with the rates by position: kSwayRate1 goes with +24, kSwayRate2 with +28 and
  // kSwayRate3 with +20.
  const uint32_t amplitude[3] = {24, 28, 20};
  float angle[3];
  for (int i = 0; i < 3; ++i) {
    const float product = K(ctx, *rates[i]) * t;
    // Wraps the angle's time into one period, so the wave is a straight ramp that starts over.
    // With a period of 2, scale 1 and offset 1, a product of 5 gives phase 1 and wave 0.
    const float phase = float(std::fmod(double(product), double(K(ctx, image::kSwayPeriod))));
    const float wave = std::fma(phase, K(ctx, image::kSwayScale), -K(ctx, image::kSwayOffset));
    // An amplitude of 0 turns the sway off for that angle.
    angle[i] = wave * m.Read<float>(model + amplitude[i]);
  }
  rex::StackRecord<Matrix4> frame(ctx), sway(ctx), det(ctx), product(ctx);
  // The inverse of the view matrix takes camera space to world space, which is what makes the
  // model face the viewer. `det` is not read afterwards.
  scene::MatrixInverse(ctx, frame.address(), det.address(), game + core::kGameCameraView);
  BurstRotationMatrix(ctx, sway.address(), angle[0], angle[1], angle[2]);
  uint32_t shape = console::OperatorNew(ctx, sizeof(SparkShapePoints));
  if (shape != 0) {
    const Matrix4* sw = m.View<Matrix4>(sway.address());
    const Matrix4* fr = m.View<Matrix4>(frame.address());
    Matrix4* out = m.View<Matrix4>(product.address());
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Row of sway times column of frame: with row vectors, as Direct3D uses, the sway is
        // applied first, in the model's own axes, and the camera's orientation after it. Swapping
        // the factors would sway the model about the world's axes.
        float sum = float(sw->m[r][0]) * float(fr->m[0][c]);
        for (int k = 1; k < 4; ++k) sum = sum + float(sw->m[r][k]) * float(fr->m[k][c]);
        out->m[r][c] = sum;
      }
    }
    // The section's two parameters and the model's own scale multiply, so a model can be resized
    // without touching the settings.
    const float scale = (float(s.floatParam1) * float(s.floatParam2)) * m.Read<float>(model + 16);
    shape = SparkShapePointsInit(ctx, shape, model, product.address(), scale);
  }
  const uint32_t points = m.Read<uint32_t>(model);
  const float rate_scale = m.Read<float>(model + 12);
  int32_t mode = kEmitBurst;
  float amount = float(points);
  // Below the threshold all points appear at once; from it upward they are traced over time.
  // Written as a negated comparison, it also sends a NaN to the tracing branch, where the test for
  // a positive amount turns it back into a burst.
  if (!(rate_scale < K(ctx, image::kModelRateThreshold))) {
    mode = kEmitContinuous;
    amount = float(uint32_t(int32_t(s.sparkCount))) * rate_scale;
    // A rate of 0 would never finish the shape: trace it at once instead.
    if (!(amount > 0.0f)) mode = kEmitBurst, amount = float(points);
  }
  // The earlier view is not reused after the allocations and matrix calls in between.
  em = E(ctx, e);
  em->shape = shape;
  em->amount = amount;
  WriteLayers(ctx, e, section);
  // Gives the tracing time: 50 sparks with a rate scale of 2 make an amount of 100, so 300 points
  // take 3. In a burst the amount equals the point count and the quotient is 1.
  Push(ctx, e, position, velocity, mode, float(points) / amount);
}

// Each builder is bound to its own entry address, so a new kind needs both an entry constant and a
// line here.
void RegisterBurstBuilders(rex::FunctionTable& table) {
  RegisterEntry<&BuildBurstKind0>(table, image::kBuildBurstKind0Entry);
  RegisterEntry<&BuildBurstKind1>(table, image::kBuildBurstKind1Entry);
  RegisterEntry<&BuildBurstKind2>(table, image::kBuildBurstKind2Entry);
  RegisterEntry<&BuildBurstKind3>(table, image::kBuildBurstKind3Entry);
  RegisterEntry<&BuildBurstKind4>(table, image::kBuildBurstKind4Entry);
  RegisterEntry<&BuildBurstKind5>(table, image::kBuildBurstKind5Entry);
  RegisterEntry<&BuildBurstKind6>(table, image::kBuildBurstKind6Entry);
  RegisterEntry<&BuildBurstKind7>(table, image::kBuildBurstKind7Entry);
  RegisterEntry<&BuildBurstKind8>(table, image::kBuildBurstKind8Entry);
  RegisterEntry<&BuildBurstKind9>(table, image::kBuildBurstKind9Entry);
  RegisterEntry<&BuildBurstKind10>(table, image::kBuildBurstKind10Entry);
  RegisterEntry<&BuildBurstKind16>(table, image::kBuildBurstKind16Entry);
}

}  // namespace zt::guest::fireworks
