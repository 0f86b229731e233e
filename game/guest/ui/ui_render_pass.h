#pragma once
// The interface render pass: draws the frame's quad list through the
// console graphics layer, changing textures, blend, shaders and colour
// constants only where a quad differs from the one before.
#include <cstdint>
#include <string_view>

#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/hook.h"

namespace zt::guest::ui {

// The presentation layer's points in the pass. Scale and offset get the
// projection value in f0; the view hook the clip scale in f31, the clip
// offset in f30 and the wide byte in r9. Each value is read back after.
extern rex::HookPoint kUiScaleXHook;
extern rex::HookPoint kUiOffsetXHook;
extern rex::HookPoint kWidenUiViewHook;

// Draws the list at `list`.
void UiRenderPass(rex::PPCContext& ctx, uint32_t list);
// Pixel constant `index` (0 to 2) from a colour word: its bytes from the
// most significant, each times the image's byte scale.
void DrawUiLayer(rex::PPCContext& ctx, uint32_t list, uint32_t index, uint32_t colour);

// A screen was entered: the first pass after it that draws quads logs
// "[ui] screen {name}: {n} quads drawn". Main thread only.
void NoteScreenEntered(std::string_view name);

}  // namespace zt::guest::ui
