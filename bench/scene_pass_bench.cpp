// The main scene pass's collect, cull and sort of 5,000 batches (frustum
// test, depth keys, item array, radix sort, storage released) against a plain
// std::sort of the same visible keys over host records (target: at most
// 2 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_pass.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/stack.h"

namespace {

namespace image = zt::guest::image;
namespace render = zt::guest::render;
namespace scene = zt::guest::scene;

constexpr uint32_t kBatches = 5000;

// A city of 5,000 batches of the sorted kinds in front of a camera at the
// origin looking along +z; about a third lie outside the view.
struct SceneConsole {
  rex::Memory memory;
  rex::PPCContext ctx;
  scene::Mat4 viewProjection{};

  SceneConsole() {
    memory.Commit(0x82000000, 0x320000);
    image::CommitChosenRegion(memory);
    image::LayDefaults(memory);
    ctx.memory = &memory;
    rex::UseStack(ctx, memory.stacks().Allocate(64 * 1024));
    // Row vectors: x and y scaled, depth 0..w from z = 1 to 4000, w = z.
    viewProjection.m[0][0] = 1.0f;
    viewProjection.m[1][1] = 1.7f;
    viewProjection.m[2][2] = 4000.0f / 3999.0f;
    viewProjection.m[2][3] = 1.0f;
    viewProjection.m[3][2] = -4000.0f / 3999.0f;
    const uint32_t draws = memory.heap().Allocate(kBatches * sizeof(render::SceneDraw));
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t i = 0; i < kBatches; ++i) {
      auto* d = memory.View<render::SceneDraw>(draws + i * uint32_t(sizeof(render::SceneDraw)));
      const float z = 1.0f + 3000.0f * unit(random);
      const float x = z * (3.0f * unit(random) - 1.5f), y = z * 0.3f * (unit(random) - 0.5f);
      const float size = 2.0f + 20.0f * unit(random);
      const float lo[4] = {x - size, y - size, z - size, 1.0f}, hi[4] = {x + size, y + size, z + size, 1.0f};
      d->kind = 2 + i % 5;
      for (int c = 0; c < 4; ++c) {
        d->boundsMin[c] = lo[c];
        d->boundsMax[c] = hi[c];
      }
      d->textureIndex = i % 16;
      d->firstTriangle = 12 * i;
      d->triangleCount = 12;
    }
    render::SceneData* s = render::Scene(memory);
    s->draws = draws;
    s->drawCount = kBatches;
  }
};

void BM_SceneCollectSort(benchmark::State& state) {
  SceneConsole c;
  rex::StackRecord<render::SceneDrawList> list(c.ctx);
  int64_t visible = 0;
  for (auto _ : state) {
    render::CollectSceneDraws(c.ctx, 0, c.viewProjection, list.address());
    visible = list->items.count;
    render::ReleaseSceneDrawList(c.ctx, list.address());
  }
  state.counters["visible"] = double(visible);
}
BENCHMARK(BM_SceneCollectSort)->Unit(benchmark::kMicrosecond);

// The same visible {draw, key} pairs (taken once from the pass, in the
// scene's order) sorted by key with std::sort over host records.
void BM_SceneCollectSortReference(benchmark::State& state) {
  SceneConsole c;
  rex::StackRecord<render::SceneDrawList> list(c.ctx);
  render::CollectSceneDraws(c.ctx, 0, c.viewProjection, list.address());
  std::vector<std::pair<uint32_t, uint32_t>> records;
  const auto* sorted = c.memory.View<render::SortKeyRecord>(list->items.data);
  for (int32_t i = 0; i < list->items.count; ++i) records.emplace_back(sorted[i].value, sorted[i].key);
  render::ReleaseSceneDrawList(c.ctx, list.address());
  // Back in the scene's order, as the pass collects them.
  std::sort(records.begin(), records.end());
  std::vector<std::pair<uint32_t, uint32_t>> work;
  for (auto _ : state) {
    work = records;
    std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["visible"] = double(records.size());
}
BENCHMARK(BM_SceneCollectSortReference)->Unit(benchmark::kMicrosecond);

}  // namespace
