// One interface frame of a busy screen: 256 quad elements rebuilt and
// appended and the pool's 256 sprites live, moved and appended (512
// quads), then the render pass into the graphics library's state model and
// the recorder back-end. Beside it, the yardstick: the same 512 draws, with the same
// state changes and vertex bytes, issued from a prepared table straight
// through the graphics library. Target: the frame at most 3 times the
// yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/gfx_console.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/quad_element.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_render_pass.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "game/guest/ui/ui_sprites.h"

namespace {

namespace image = zt::guest::image;
namespace ui = zt::guest::ui;
namespace scene = zt::guest::scene;
using zt::bench::GfxConsole;

constexpr uint32_t kSprites = ui::kUiSpriteCount;
constexpr uint32_t kElements = ui::kUiQuadCapacity - kSprites;

// The graphics console with the image laid, the quad list and its
// resources, the sprite pool, the texture table on the console's textures
// and the elements' blocks.
struct UiConsole : GfxConsole {
  std::vector<uint32_t> elements;

  UiConsole() {
    memory.Commit(0x82000000, 0x320000);
    image::CommitChosenRegion(memory);
    image::LayDefaults(memory);
    zt::guest::core::PrepareCoreMemory(memory);
    zt::guest::core::RegisterGuestFunctions(functions);
    auto* config = memory.View<zt::guest::render::RenderConfig>(image::Read(image::kRenderConfigGlobal));
    config->frameDesc.width = 1280;
    config->frameDesc.height = 720;
    const uint32_t list = image::Read(image::kUiQuadListGlobal);
    ui::UiQuadListInit(ctx, list);
    ui::CreateUiRenderResources(ctx, list, device);
    memory.View<ui::UiQuadList>(list)->wide = 1;
    auto* table = memory.View<ui::UiTextureTable>(image::Read(image::kUiResourceBundleGlobal));
    for (uint32_t i = 0; i < ui::kUiTextureCount; ++i) table->textures[i] = textures[i % textures.size()];
    ui::UiSpritePoolInit(ctx, image::Read(image::kUiSpritePoolGlobal));

    // Elements on a grid, two textures in turn, every fourth additive.
    const scene::Mat4 identity = scene::Identity(scene::ReadUnit(memory));
    for (uint32_t i = 0; i < kElements; ++i) {
      const uint32_t e = memory.heap().Allocate(sizeof(ui::QuadElement));
      memory.Fill(e, 0, sizeof(ui::QuadElement));
      ui::UiElement& b = memory.View<ui::QuadElement>(e)->base;
      scene::Store(b.local, identity);
      scene::Store(b.second, identity);
      b.position = {float(20 + 40 * (i % 16)), float(20 + 28 * (i / 16)), 0.0f};
      b.size = {30.0f, 20.0f, 1.0f};
      b.anchor = 4;
      for (auto& c : b.colours) std::fill(c, c + 4, 0xFF);
      b.uvSets[0].used = 1;
      b.uvSets[0].texture = int32_t(1 + (i / 4) % 2);
      b.textureFlags = uint8_t(i % 4 == 3 ? 1 << ui::kQuadBlendShift : 0);
      elements.push_back(e);
    }
    const uint32_t holder = image::Read(image::kUiSpritePoolGlobal);
    for (uint32_t i = 0; i < kSprites; ++i) {
      const uint32_t s = ui::AllocUiSprite(ctx, holder);
      ui::UiSprite* p = memory.View<ui::UiSprite>(s);
      p->position = {float(i % 32) * 20.0f, float(i / 32) * 30.0f, 0.0f};
      p->velocity = {1.0f, -2.0f, 0.0f};
      p->acceleration = {0.0f, 0.5f, 0.0f};
      p->extent = {8.0f, 8.0f, 1.0f};
      p->spin = {0.0f, 0.0f, 0.5f};
      p->growth = 0.01f;
      p->life = 1e9f;
      p->totalLife = 2e9f;
      p->layers[0].texture = 3;
      for (auto& c : p->startColours) std::fill(c, c + 4, 0xFF);
      p->style.control = 1 << ui::kQuadBlendShift;
    }
  }

  void Frame() {
    const uint32_t list = image::Read(image::kUiQuadListGlobal);
    memory.View<ui::UiQuadList>(list)->count = 0;
    for (uint32_t e : elements) {
      memory.View<ui::QuadElement>(e)->base.changeMask = ui::kChangeAll;  // as an animated element is
      ui::DrawQuadElement(ctx, e);
    }
    const uint32_t holder = image::Read(image::kUiSpritePoolGlobal);
    ui::UpdateUiSprites(ctx, holder, 1.0f / 60.0f);
    ui::DrawUiSprites(ctx, holder);
    ui::UiRenderPass(ctx, list);
    zt::console::GfxPresent(ctx, device, 0, 0);
  }
};

void BM_UiFrame(benchmark::State& state) {
  UiConsole console;
  for (auto _ : state) {
    console.Frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ui::kUiQuadCapacity);
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: one frame drawn, then its 512 quads replayed from a
// prepared host table: the same textures, blend, shader and constant
// changes, and the same vertex bytes, through the graphics library.
struct PreparedDraw {
  uint32_t textures[2];
  int blend;  // -1: unchanged
  uint32_t vertex_shader, pixel_shader;
  bool shaders;
  bool colour0;
  std::array<float, 4> colour;
  uint8_t vertices[128];
};

void BM_UiFrameReference(benchmark::State& state) {
  UiConsole console;
  console.Frame();
  rex::Memory& m = console.memory;
  const ui::UiQuadList* l = m.View<ui::UiQuadList>(image::Read(image::kUiQuadListGlobal));
  const auto* table = m.View<ui::UiTextureTable>(image::Read(image::kUiResourceBundleGlobal));
  std::vector<PreparedDraw> draws;
  int32_t tex[2] = {0, 0};
  int blend = 4;
  uint32_t colour0 = 0xFFFFFFFF;
  for (uint32_t i = 0; i < l->count; ++i) {
    const ui::UiQuad& q = m.View<ui::UiQuad>(l->quads)[i];
    PreparedDraw d{};
    for (int s = 0; s < 2; ++s) {
      d.textures[s] = q.textures[s] != tex[s] ? uint32_t(table->textures[q.textures[s]]) : 0;
      tex[s] = q.textures[s];
    }
    const int b = (q.style.control >> ui::kQuadBlendShift) & 7;
    d.blend = b != blend ? b : -1;
    d.shaders = i == 0;
    blend = b;
    d.vertex_shader = l->vertexShaders[0];
    d.pixel_shader = l->pixelShaders[0];
    d.colour0 = uint32_t(q.style.colours[0]) != colour0;
    colour0 = q.style.colours[0];
    std::memcpy(d.vertices, q.vertices, sizeof(d.vertices));
    draws.push_back(d);
  }
  const uint32_t device = console.device;
  rex::PPCContext& ctx = console.ctx;
  const uint32_t constants = m.heap().Allocate(16);
  constexpr uint32_t kFactors[3][3] = {{6, 7, 0}, {1, 1, 0}, {1, 1, 4}};
  for (auto _ : state) {
    using namespace zt::console;
    GfxSetVertexDeclaration(ctx, device, l->declaration);
    GfxSetDepthEnable(ctx, device, 0);
    GfxSetAlphaBlendEnable(ctx, device, 1);
    GfxSetShaderConstantsF(ctx, device, 0, constants, 1);
    for (uint32_t s = 0; s < 2; ++s) GfxSetTexture(ctx, device, s, table->textures[0], 0x80000000u >> s);
    for (const PreparedDraw& d : draws) {
      for (uint32_t s = 0; s < 2; ++s) {
        if (d.textures[s] != 0) GfxSetTexture(ctx, device, s, d.textures[s], 0x80000000u >> s);
      }
      if (d.blend >= 0 && d.blend < 3) {
        GfxSetSrcBlend(ctx, device, kFactors[d.blend][0]);
        GfxSetDestBlend(ctx, device, kFactors[d.blend][1]);
        GfxSetBlendOp(ctx, device, kFactors[d.blend][2]);
      }
      if (d.shaders) {
        GfxSetVertexShader(ctx, device, d.vertex_shader);
        GfxSetPixelShader(ctx, device, d.pixel_shader);
      }
      if (d.colour0) GfxSetShaderConstantsFB(ctx, device, 0, constants, 1);
      const uint32_t v = GfxDrawVertices(ctx, device, 13, 4, 32);
      if (v != 0) {
        std::memcpy(m.Translate(v, 128), d.vertices, 128);
        GfxDrawPrologue(ctx, device);
      }
    }
    GfxPresent(ctx, device, 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(draws.size()));
}
BENCHMARK(BM_UiFrameReference)->Unit(benchmark::kMicrosecond);

}  // namespace
