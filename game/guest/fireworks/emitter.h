#pragma once
// Emitters and their counted references. Taking a reference on an emitter
// adds one to it and to every emitter reachable from it through its child
// and next links; dropping one subtracts one from the same set and destroys
// each emitter whose count falls to 0 or below. All of it runs on one
// thread at a time (the builder until its command is pushed, then the
// particle worker), so the counts are plain words.
#include <array>
#include <cstdint>

#include "game/guest/fireworks/spark_records.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::fireworks {

uint32_t EmitterInit(rex::PPCContext& ctx, uint32_t emitter);
void EmitterClearKeys(rex::PPCContext& ctx, uint32_t key_list);
// Destroys the shape, drops the child and next references; does not free
// the emitter itself.
void EmitterRelease(rex::PPCContext& ctx, uint32_t emitter);
void EmitterRetain(rex::PPCContext& ctx, uint32_t emitter);
void EmitterReleaseRef(rex::PPCContext& ctx, uint32_t emitter);
// Stores `emitter` (or 0) in a counted slot: the new reference first, then
// the old one dropped, so a slot assigned its own emitter keeps it alive.
void EmitterRefSet(rex::PPCContext& ctx, uint32_t slot, uint32_t emitter);
void EmitterSetLinks(rex::PPCContext& ctx, uint32_t emitter, uint32_t child, uint32_t next);
// Stores the address and takes a reference on it; gives the slot.
uint32_t EmitterRefInit(rex::PPCContext& ctx, uint32_t slot, uint32_t emitter);
// Drops the slot's reference; the slot keeps its word.
void EmitterRefClear(rex::PPCContext& ctx, uint32_t slot);
// Counted assignment of the emitter held at `source` into `destination`.
void EmitterBlockUnlink(rex::PPCContext& ctx, uint32_t destination, uint32_t source);
// Appends one key (value: four floats at `value`); a full list is left as
// it is. Gives the key count.
int32_t EmitterAddKey(rex::PPCContext& ctx, uint32_t key_list, uint32_t value, float duration);

// The key list's value at `age`: the segment whose end is the first above
// `age` (strictly) interpolates towards the next key; past the last segment
// the last key's value. A list without keys gives `ConstOne` in all lanes,
// which leaves a colour it multiplies as it was.
std::array<float, 4> KeyListValue(const KeyList& list, float age, float one);

// A key list taken into host floats once, for loops that look it up per
// spark; KeyValue gives what KeyListValue gives for the list.
struct HostKeyList {
  int32_t count;  // as stored (0 or below: no keys)
  std::array<float, 4> value[kMaxKeys], endTime[kMaxKeys], invDuration[kMaxKeys];
  explicit HostKeyList(const KeyList& list);
  std::array<float, 4> KeyValue(float age, float one) const {
    std::array<float, 4> out{};
    if (count <= 0) {
      out.fill(one);
      return out;
    }
    const int32_t n = count > int32_t(kMaxKeys) ? int32_t(kMaxKeys) : count;
    for (int32_t k = 0; k + 1 < n; ++k) {
      const std::array<float, 4>& end = endTime[k];
      if (!(end[0] > age && end[1] > age && end[2] > age && end[3] > age)) continue;
      for (int lane = 0; lane < 4; ++lane) {
        const float to = value[k + 1][lane];
        const float span = value[k][lane] - to;
        const float share = (end[lane] - age) * invDuration[k][lane];
        out[lane] = to + span * share;
      }
      return out;
    }
    return value[n - 1];
  }
};

// A running emission whose command found no free record still holds its
// emitter only through the builder's hand-over: an emitter that nobody
// else holds is destroyed here instead of being lost.
void ReleaseUnheldEmitter(rex::PPCContext& ctx, uint32_t emitter);

}  // namespace zt::guest::fireworks
