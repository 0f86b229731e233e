// The scene's per-frame update: the time step and a pending reset, the
// queued sprite requests, the eight rocket lights, the fading burst lights,
// and every sprite's motion, fading, spin, light and depth key.
#include <cmath>
#include <cstring>

#include "game/guest/core/game.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/colour_pack.h"
#include "game/guest/scene/scene_sprites.h"
#include "game/guest/scene/scene_state.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::scene {
namespace {

void WriteRocketLight(ObjectLight& light, const fireworks::FlyingRocket& r, float one) {
  const Vec3 p = Load(r.position);
  light.position[0] = p.x;
  light.position[1] = p.y;
  light.position[2] = p.z;
  for (int i = 0; i < 3; ++i) light.colour[i] = float(r.colourNow[i]);
  light.key = float(r.age);
  light.weight = one;
}

// Rebuilds the eight rocket lights from the note arrows in flight: the
// rockets with the greatest keys, in descending order of key (a rocket goes
// before the entries whose key equals its own). Arrows without a rocket and
// keys that are not numbers get no entry; the rest are fillers.
void BuildRocketLights(rex::PPCContext& ctx, SceneState& s, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const float zero = image::Read(m, image::kConstZero);
  const float one = image::Read(m, image::kConstOne);
  uint32_t count = 0;
  const uint32_t holder = m.View<core::Game>(game)->playSession;
  const uint32_t list = holder != 0 ? uint32_t(m.View<gameplay::PlayHolder>(holder)->arrowList) : 0;
  const uint32_t head = list != 0 ? uint32_t(m.View<gameplay::PlayList>(list)->sentinel) : 0;
  if (head != 0) {
    for (uint32_t node = m.View<gameplay::PlayListNode>(head)->next; node != head;
         node = m.View<gameplay::PlayListNode>(node)->next) {
      const uint32_t arrow = m.View<gameplay::PlayListNode>(node)->value;
      const uint32_t rocket = m.View<gameplay::NoteArrow>(arrow)->rocket;
      if (rocket == 0) continue;
      const auto& r = *m.View<fireworks::FlyingRocket>(rocket);
      const float key = r.age;
      if (std::isnan(key)) continue;
      uint32_t at = count;
      while (at > 0 && !(float(s.objectLights[at - 1].key) > key)) --at;
      if (at >= kSceneObjectLights) continue;  // below all eight
      const uint32_t last = count < kSceneObjectLights ? count : kSceneObjectLights - 1;
      for (uint32_t j = last; j > at; --j) s.objectLights[j] = s.objectLights[j - 1];
      WriteRocketLight(s.objectLights[at], r, one);
      if (count < kSceneObjectLights) ++count;
    }
  }
  for (; count < kSceneObjectLights; ++count) {
    ObjectLight& light = s.objectLights[count];
    for (int i = 0; i < 3; ++i) {
      light.position[i] = zero;
      light.colour[i] = zero;
    }
    light.weight = zero;
  }
  s.objectLightCount = count;
}

void FadeBurstLights(SceneState& s, float dt, float zero) {
  for (uint32_t i = 0; i < s.burstLightCount;) {
    BurstLight& light = s.burstLights[i];
    light.strength = std::fma(-float(light.fadeRate), dt, float(light.strength));
    if (float(light.strength) < zero) {
      const uint32_t last = s.burstLightCount - 1;
      std::memcpy(&light, &s.burstLights[last], sizeof(BurstLight));
      s.burstLightCount = last;
    } else {
      ++i;
    }
  }
}

// The packed light of the eight rocket lights at point p.
uint32_t SpriteLight(const SceneState& s, const float p[3], float falloff, const ColourPackScale& pack) {
  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (const ObjectLight& light : s.objectLights) {
    const float dx = float(light.position[0]) - p[0];
    const float dy = float(light.position[1]) - p[1];
    const float dz = float(light.position[2]) - p[2];
    const float d2 = std::fma(dz, dz, std::fma(dy, dy, dx * dx));
    const float a = 1.0f / std::fma(falloff, d2, 1.0f);
    const float c[4] = {light.colour[0], light.colour[1], light.colour[2], light.weight};
    for (int lane = 0; lane < 4; ++lane) sum[lane] = std::fma(a, c[lane], sum[lane]);
  }
  for (float& lane : sum) {
    if (lane < 0.0f) lane = 0.0f;
    if (lane > 1.0f) lane = 1.0f;
  }
  return PackColour(sum, pack);
}

// The sort key: the complement of the truncated scaled projected depth, so
// that the farther sprite has the smaller key.
uint32_t DepthKey(const Mat4& view, const float p[3], float scale) {
  const Vec4 r = RowTimesMatrix(Vec4{{p[0], p[1], p[2], 1.0f}}, view);
  const float z = r[2] / r[3];
  const float scaled = z * scale;
  return ~uint32_t(uint64_t(rex::SaturateToInt64(scaled)));
}

}  // namespace

void UpdateScene(rex::PPCContext& ctx, uint32_t scene, float clock) {
  rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  const float zero = image::Read(m, image::kConstZero);
  SceneState* s = m.View<SceneState>(scene);
  float dt = clock - float(s->lastClock);
  if (zero > dt) dt = zero;
  s->lastClock = clock;
  if (s->resetRequested != 0) {
    s->burstLightCount = 0;
    s->sprites.count = 0;
    s->lastClock = float(s->resetClock);
    s->useTextureB = 0;
    s->resetRequested = 0;
  }

  SpawnSceneSprites(ctx, scene);
  s = m.View<SceneState>(scene);
  BuildRocketLights(ctx, *s, game);
  FadeBurstLights(*s, dt, zero);

  const float drift[3] = {dt * image::Read(m, image::kSpriteDriftX), dt * image::Read(m, image::kSpriteRise),
                          dt * zero};
  const float falloff = image::Read(m, image::kLightFalloff);
  const float depth_scale = image::Read(m, image::kDepthKeyScale);
  const ColourPackScale pack = ColourPackScale::Load(m);
  const Mat4 view = LoadMatrix(m, game + core::kGameCameraView);
  for (int32_t i = 0; i < s->sprites.count;) {
    auto* sprites = reinterpret_cast<SceneSprite*>(
        m.Translate(s->sprites.data, uint32_t(s->sprites.count) * kSceneSpriteSize));
    SceneSprite& sp = sprites[i];
    float p[3];
    for (int k = 0; k < 3; ++k) p[k] = std::fma(float(sp.velocity[k]), dt, float(sp.position[k])) + drift[k];
    const float life = std::fma(-float(sp.fadeRate), dt, float(sp.life));
    const float angle = std::fma(float(sp.spin), dt, float(sp.angle));
    if (life < 0.0f) {
      const int32_t last = s->sprites.count - 1;
      if (i != last) std::memcpy(&sp, &sprites[last], sizeof(SceneSprite));
      s->sprites.count = last;
      continue;
    }
    for (int k = 0; k < 3; ++k) sp.position[k] = p[k];
    sp.life = life;
    sp.angle = angle;
    sp.lightColour = SpriteLight(*s, p, falloff, pack);
    sp.depthKey = DepthKey(view, p, depth_scale);
    ++i;
  }
}

}  // namespace zt::guest::scene
