/*
 * Keeps a fixed-capacity array of flashes in guest memory and draws it as growing quads. Init
 * allocates the array, Add fills a slot, Update ages the live ones and Draw turns them into
 * vertices. Live flashes stay packed at the front, so the count alone tells which slots are valid;
 * their order is not kept. Times given to Reset and Update must come from one clock.
 */
#include "game/guest/render/flash_list.h"

#include <cmath>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/screen_passes.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }

}  // namespace

// FlashListReset leaves the array alone, so the one allocated here serves the list from then on.
void FlashListInit(rex::PPCContext& ctx, uint32_t list, uint32_t capacity) {
  // A capacity whose byte size does not fit 32 bits asks for everything.
  const uint32_t bytes = capacity >= 0x10000000u ? 0xFFFFFFFFu : capacity * uint32_t(sizeof(Flash));
  const uint32_t flashes = console::OperatorNew(ctx, bytes);
  rex::Memory& m = *ctx.memory;
  FlashList* l = m.View<FlashList>(list);
  l->flashes = flashes;
  l->capacity = capacity;
  l->clock = K(m, image::kMeshConstantB);
  l->count = 0;
}

void FlashListReset(rex::PPCContext& ctx, uint32_t list, float time) {
  FlashList* l = ctx.memory->View<FlashList>(list);
  l->clock = time;
  l->count = 0;
}

void FlashListAdd(rex::PPCContext& ctx, uint32_t list, float x, float y, float duration) {
  const rex::Memory& m = *ctx.memory;
  FlashList* l = m.View<FlashList>(list);
  if (l->capacity == 0) return;  // no room at all: nothing to replace
  Flash* f = m.View<Flash>(l->flashes);
  uint32_t index = l->count;
  if (index < l->capacity) {
    l->count = index + 1;
  } else {
    index = 0;
    // Time left is compared, not life: life 0.5 at rate 2 has 0.25 seconds and goes before life
    // 0.4 at rate 1.
    float least = float(f[0].life) / float(f[0].rate);
    for (uint32_t i = 1; i < l->count; ++i) {
      const float left = float(f[i].life) / float(f[i].rate);
      if (left < least) {
        least = left;
        index = i;
      }
    }
  }
  const float one = K(m, image::kMeshConstantA);
  // A duration of 0.5 gives rate 2, so life runs from one to zero in that time. The duration must
  // not be zero.
  f[index] = Flash{x, y, one, one / duration};
}

void FlashListUpdate(rex::PPCContext& ctx, uint32_t list, float time) {
  const rex::Memory& m = *ctx.memory;
  const float zero = K(m, image::kMeshConstantB);
  FlashList* l = m.View<FlashList>(list);
  float dt = time - float(l->clock);
  if (dt < zero) dt = zero;
  // Stored before the empty test, so a flash added after an idle spell is not aged by that spell.
  l->clock = time;
  if (l->count == 0) return;
  Flash* f = m.View<Flash>(l->flashes);
  // The index stays put after a removal, because the record moved in from the end has not been
  // aged yet.
  for (uint32_t i = 0; i < l->count;) {
    const float life = std::fma(-float(f[i].rate), dt, float(f[i].life));
    f[i].life = life;
    if (life < zero) {
      const uint32_t last = l->count - 1;
      l->count = last;
      f[i] = f[last];
    } else {
      ++i;
    }
  }
}

void DrawFlashList(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t count = m.View<FlashList>(list)->count;
  if (count == 0) return;
  BindShaderSlot(ctx, kFlashShaderSet);
  const uint32_t device = m.Read<uint32_t>(image::Read(image::kRenderDeviceRefsGlobal));
  const uint32_t at = console::GfxDrawVertices(ctx, device, 13, 4 * count, kFlashVertexStride);
  // Without vertex space the flashes are skipped for this frame; the list is unchanged.
  if (at == 0) return;
  const core::Game* game = m.View<core::Game>(image::Read(image::kGame));
  const float s = game->transforms[3].m[0][0];
  const float t = game->transforms[3].m[1][1];
  const float a = K(m, image::kMeshConstantA), b = K(m, image::kMeshConstantB);
  const float size = K(m, image::kFlashSize);
  const FlashList* l = m.View<FlashList>(list);
  const Flash* f = m.View<Flash>(l->flashes);
  rex::be<float>* v = m.View<rex::be<float>>(at);
  for (uint32_t i = 0; i < count; ++i) {
    const float x = f[i].x, y = f[i].y, life = f[i].life;
    // Half the height: zero for a new flash, the full size as life reaches zero.
    const float h = (a - life) * size;
    // The ratio of the two scales corrects the width for the screen's shape: 0.9 and 1.6 turn h =
    // 0.16 into w = 0.09.
    const float w = h * s / t;
    const float corners[4][4] = {{x - w, y - h, b, b}, {x - w, y + h, b, a}, {x + w, y + h, a, a}, {x + w, y - h, a, b}};
    // Four corners of five floats fill 80 bytes per flash, matching the stride of 20.
    for (const auto& c : corners) {
      for (float e : c) *v++ = e;
      *v++ = life;
    }
  }
  console::GfxDrawPrologue(ctx, device);
}

}  // namespace zt::guest::render
