#include "game/guest/ui/ui_quads.h"

#include "console/crt/runtime_library.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

void UiQuadConstruct(rex::PPCContext& ctx, uint32_t quad) {
  UiQuad* q = ctx.memory->View<UiQuad>(quad);
  const float zero = image::Read(*ctx.memory, image::kUiZero);
  for (UiQuadVertex& v : q->vertices) {
    v.x = zero;
    v.y = zero;
    v.z = zero;
  }
  q->style.control = 0;
  q->textures[0] = 0;
  q->textures[1] = 0;
}

void UiQuadListInit(rex::PPCContext& ctx, uint32_t list) {
  const uint32_t quads = console::OperatorNewArray(ctx, kUiQuadCapacity * sizeof(UiQuad));
  if (quads != 0) {
    for (uint32_t i = 0; i < kUiQuadCapacity; ++i) UiQuadConstruct(ctx, quads + i * uint32_t(sizeof(UiQuad)));
  }
  UiQuadList* l = ctx.memory->View<UiQuadList>(list);
  l->quads = quads;
  l->defaultStyle.control = 0;
}

// Still to come with the render pass, the interface's shaders and its
// bundle: nothing is drawn or loaded.
void UiRenderPassEntry(rex::PPCContext&, uint32_t) {}
void CreateUiRenderResources(rex::PPCContext&, uint32_t, uint32_t) {}
void LoadUiResourceBundle(rex::PPCContext&, uint32_t, uint32_t) {}

void RegisterUiRenderEntries(rex::FunctionTable&) {}

}  // namespace zt::guest::ui
