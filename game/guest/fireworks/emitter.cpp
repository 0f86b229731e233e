/*
 * Sets up emitters in guest memory, counts the references to them and builds and reads their key
 * lists. A child or next link holds a reference of its own, besides those that reach the target
 * through the parent, so a target outlives the parent's last release and is dropped while the
 * parent is destroyed. For the counts to match, links are set from the leaves up, before the
 * parent is held, and must not form a loop. Keys are appended with EmitterAddKey and looked up
 * through a HostKeyList copy.
 */
#include "game/guest/fireworks/emitter.h"

#include "console/crt/runtime_library.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

Emitter* View(rex::PPCContext& ctx, uint32_t emitter) { return ctx.memory->View<Emitter>(emitter); }

void Destroy(rex::PPCContext& ctx, uint32_t emitter) {
  EmitterRelease(ctx, emitter);
  console::OperatorDelete(ctx, emitter);
}

}  // namespace

// Overwrites the shape and link words without releasing them, so it is for new storage and not for
// an emitter in use. The count starts at 0: nobody holds the emitter until a slot takes a
// reference.
uint32_t EmitterInit(rex::PPCContext& ctx, uint32_t emitter) {
  const rex::Memory& m = *ctx.memory;
  EmitterClearKeys(ctx, emitter + kKeyListOffset);
  const float zero = image::Read(m, image::kClearedFieldFloat);
  Emitter* e = View(ctx, emitter);
  for (be<float>* f : {&e->sizeBirth, &e->sizeDeath, &e->paramBirth, &e->paramDeath, &e->amount, &e->lifeMin,
                       &e->lifeMax, &e->velocityShare, &e->drag, &e->spinRate}) {
    *f = zero;
  }
  e->gravity = image::Read(m, image::kConstGravity);
  e->texRow = 0;
  e->shape = 0;
  e->flags = 0;
  e->child = 0;
  e->next = 0;
  e->currentBlock = 0;
  e->refCount = 0;
  return emitter;
}

void EmitterClearKeys(rex::PPCContext& ctx, uint32_t key_list) {
  ctx.memory->View<KeyList>(key_list)->keyCount = 0;
}

void EmitterRelease(rex::PPCContext& ctx, uint32_t emitter) {
  if (uint32_t shape = View(ctx, emitter)->shape; shape != 0) {
    rex::CallVirtual(ctx, shape, kShapeDestroySlot, 1u);
    View(ctx, emitter)->shape = 0;
  }
  EmitterRefClear(ctx, emitter + kNextSlot);
  EmitterRefClear(ctx, emitter + kChildSlot);
  // The key list's destructor is the game's shared empty routine.
  rex::Call(ctx, image::Read(image::kGameDebugPrint), emitter + kKeyListOffset);
}

void EmitterRetain(rex::PPCContext& ctx, uint32_t emitter) {
  for (uint32_t e = emitter; e != 0;) {
    Emitter* v = View(ctx, e);
    v->refCount = v->refCount + 1;
    if (uint32_t child = v->child; child != 0) EmitterRetain(ctx, child);
    e = View(ctx, e)->next;
  }
}

// With child B linked to A, B has count 1, and 2 once a slot holds A. Releasing that slot brings A
// to 0 and B to 1; destroying A then drops the link and B reaches 0. The emitter's own count is
// tested last because Destroy frees the memory its links are read from.
void EmitterReleaseRef(rex::PPCContext& ctx, uint32_t emitter) {
  Emitter* e = View(ctx, emitter);
  e->refCount = e->refCount - 1;
  if (uint32_t child = e->child; child != 0) EmitterReleaseRef(ctx, child);
  if (uint32_t next = View(ctx, emitter)->next; next != 0) EmitterReleaseRef(ctx, next);
  if (View(ctx, emitter)->refCount <= 0) Destroy(ctx, emitter);
}

// The slot must already hold 0 or a counted emitter, since its old word is released; an
// uninitialised slot needs EmitterRefInit instead.
void EmitterRefSet(rex::PPCContext& ctx, uint32_t slot, uint32_t emitter) {
  if (emitter != 0) EmitterRetain(ctx, emitter);
  if (uint32_t old = ctx.memory->Read<uint32_t>(slot); old != 0) EmitterReleaseRef(ctx, old);
  ctx.memory->Write<uint32_t>(slot, emitter);
}

// Clears the whole flag word first, so other flag bits have to be set after this call. A 0
// argument leaves its slot untouched and its flag bit clear.
void EmitterSetLinks(rex::PPCContext& ctx, uint32_t emitter, uint32_t child, uint32_t next) {
  View(ctx, emitter)->flags = 0;
  if (child != 0) {
    EmitterRefSet(ctx, emitter + kChildSlot, child);
    View(ctx, emitter)->flags = View(ctx, emitter)->flags | kEmitterHasChild;
  }
  if (next != 0) {
    EmitterRefSet(ctx, emitter + kNextSlot, next);
    View(ctx, emitter)->flags = View(ctx, emitter)->flags | kEmitterHasNext;
  }
}

uint32_t EmitterRefInit(rex::PPCContext& ctx, uint32_t slot, uint32_t emitter) {
  ctx.memory->Write<uint32_t>(slot, emitter);
  if (emitter != 0) EmitterRetain(ctx, emitter);
  return slot;
}

void EmitterRefClear(rex::PPCContext& ctx, uint32_t slot) {
  if (uint32_t emitter = ctx.memory->Read<uint32_t>(slot); emitter != 0) EmitterReleaseRef(ctx, emitter);
}

// The source slot keeps its own reference, which its owner still has to drop.
void EmitterBlockUnlink(rex::PPCContext& ctx, uint32_t destination, uint32_t source) {
  EmitterRefSet(ctx, destination, ctx.memory->Read<uint32_t>(source));
}

// End times add up: durations 0.5 and 0.25 give ends 0.5 and 0.75 with inverses 2 and 4. The
// duration is a divisor, so it must not be 0. A negative count is treated as an empty list.
int32_t EmitterAddKey(rex::PPCContext& ctx, uint32_t key_list, uint32_t value, float duration) {
  const rex::Memory& m = *ctx.memory;
  KeyList* list = m.View<KeyList>(key_list);
  const int32_t n = list->keyCount;
  if (n >= int32_t(kMaxKeys)) return n;
  const float zero = image::Read(m, image::kClearedFieldFloat);
  const float one = image::Read(m, image::kConstOne);
  const Vec4* in = m.View<Vec4>(value);
  EmitterKey& key = list->keys[n < 0 ? 0 : n];
  for (int lane = 0; lane < 4; ++lane) {
    float previous = n > 0 ? float(list->keys[n - 1].endTime.v[lane]) : zero;
    key.value.v[lane] = float(in->v[lane]);
    key.endTime.v[lane] = previous + duration;
    key.invDuration.v[lane] = one / duration;
  }
  list->keyCount = (n < 0 ? 0 : n) + 1;
  return list->keyCount;
}

// Entries from n on stay unset. KeyValue clamps in the same way and does not read them, which is
// why `count` can keep the stored number.
HostKeyList::HostKeyList(const KeyList& list) : count(list.keyCount) {
  const int32_t n = count <= 0 ? 0 : count > int32_t(kMaxKeys) ? int32_t(kMaxKeys) : count;
  for (int32_t k = 0; k < n; ++k) {
    for (int lane = 0; lane < 4; ++lane) {
      value[k][lane] = list.keys[k].value.v[lane];
      endTime[k][lane] = list.keys[k].endTime.v[lane];
      invDuration[k][lane] = list.keys[k].invDuration.v[lane];
    }
  }
}

std::array<float, 4> KeyListValue(const KeyList& list, float age, float one) {
  return HostKeyList(list).KeyValue(age, one);
}

void ReleaseUnheldEmitter(rex::PPCContext& ctx, uint32_t emitter) {
  if (emitter == 0 || View(ctx, emitter)->refCount > 0) return;
  rex::StackRecord<be<uint32_t>> slot(ctx);
  // Raising the count from 0 to 1 and dropping it again sends the emitter through the ordinary
  // release, which takes its links down with it.
  EmitterRefInit(ctx, slot.address(), emitter);
  EmitterRefClear(ctx, slot.address());
}

}  // namespace zt::guest::fireworks
