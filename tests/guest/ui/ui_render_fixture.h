#pragma once
// The quad list over the render fixture's device: its resources made (the
// shader loads answer marked handles), the texture table's words marked,
// and quads built on the heap to append.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/guest/image_data_ui.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_render_pass.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {

class UiRenderTest : public RenderTest {
 protected:
  static constexpr uint32_t kMarkedTexture = 0x7000;  // the table's word i is kMarkedTexture + i
  static constexpr uint32_t kWhite = 0xFFFFFFFF;

  UiRenderTest() {
    ui::UiQuadListInit(ctx(), list());
    for (uint32_t stage = 0; stage < 2; ++stage) {
      const image::Address& entry = stage == 0 ? image::kLoadVertexShaderFileEntry : image::kLoadPixelShaderFileEntry;
      Record(entry, [this, stage](rex::PPCContext& c) {
        shader_paths.push_back(c.memory->ReadCString(uint32_t(c.r[3])));
        c.memory->Write<uint32_t>(uint32_t(c.r[4]), 0xA000 + 0x100 * stage + (uint32_t(c.r[4]) - list()));
        c.r[3] = 0;
      });
    }
    ui::CreateUiRenderResources(ctx(), list(), device());
    for (uint32_t i = 0; i < ui::kUiTextureCount; ++i) textures()->textures[i] = kMarkedTexture + i;
    ClearCalls();
  }
  ~UiRenderTest() override {
    ui::kUiScaleXHook.Install(nullptr);
    ui::kUiOffsetXHook.Install(nullptr);
    ui::kWidenUiViewHook.Install(nullptr);
  }

  // The paths the shader loads were given, in order.
  std::vector<std::string> shader_paths;

  uint32_t list() const { return image::Read(image::kUiQuadListGlobal); }
  ui::UiQuadList* l() const { return memory().View<ui::UiQuadList>(list()); }
  ui::UiTextureTable* textures() const {
    return memory().View<ui::UiTextureTable>(image::Read(image::kUiResourceBundleGlobal));
  }
  static uint8_t Control(uint8_t kind, uint8_t pair = 0, uint8_t blend = 0) {
    return uint8_t(kind | pair << ui::kQuadShaderShift | blend << ui::kQuadBlendShift);
  }

  // A quad from (x0, y0) to (x1, y1), white corners, appended to the list.
  uint32_t Add(uint8_t control, std::array<int32_t, 2> ids = {0, 0}, std::array<uint32_t, 3> colours = {kWhite, kWhite, kWhite},
               float x0 = 0, float y0 = 0, float x1 = 10, float y1 = 10) {
    const uint32_t q = Block(sizeof(ui::UiQuad));
    ui::UiQuadConstruct(ctx(), q);
    ui::UiQuad* quad = memory().View<ui::UiQuad>(q);
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
      quad->vertices[k].x = xs[k];
      quad->vertices[k].y = ys[k];
      for (uint8_t& b : quad->vertices[k].colour) b = 0xFF;
    }
    quad->style.control = control;
    for (int j = 0; j < 3; ++j) quad->style.colours[j] = colours[size_t(j)];
    quad->textures[0] = ids[0];
    quad->textures[1] = ids[1];
    ui::AddUiQuad(ctx(), list(), q);
    return q;
  }
};

}  // namespace zt::guest::testing
