#include "game/guest/render/shader_sets.h"

#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {

// The creation calls go through the table by their console addresses, so
// that a stand-in may answer them.
uint32_t CreateShaderSet(rex::PPCContext& ctx, uint32_t set, uint32_t elements, uint32_t vertex_container,
                         uint32_t pixel_container, uint32_t stride) {
  rex::Memory& m = *ctx.memory;
  if (elements != 0) {
    uint32_t declaration = rex::Call<uint32_t>(ctx, console::addr::kGfxCreateVertexDeclaration, elements);
    m.View<ShaderSet>(set)->declaration = declaration;
    if (declaration == 0) return 0;
  }
  if (vertex_container != 0) {
    uint32_t shader = rex::Call<uint32_t>(ctx, console::addr::kGfxCreateVertexShader, vertex_container);
    m.View<ShaderSet>(set)->vertexShader = shader;
    if (shader == 0) return 0;
  }
  if (pixel_container != 0) {
    uint32_t shader = rex::Call<uint32_t>(ctx, console::addr::kGfxCreatePixelShader, pixel_container);
    m.View<ShaderSet>(set)->pixelShader = shader;
    if (shader == 0) return 0;
  }
  // The stride argument's own word serves as the one-entry stride array.
  rex::StackRecord<be<uint32_t>> strides(ctx);
  *strides.get() = stride;
  const ShaderSet* slot = m.View<ShaderSet>(set);
  rex::Call(ctx, console::addr::kGfxLinkVertexShader, uint32_t(slot->vertexShader), 0u,
            uint32_t(slot->declaration), strides.address(), uint32_t(slot->pixelShader));
  return 1;
}

// Always all three, in this order: a 0 handle unbinds that part.
void BindShaderSet(rex::PPCContext& ctx, uint32_t set) {
  const rex::Memory& m = *ctx.memory;
  const ShaderSet s = *m.View<ShaderSet>(set);
  const uint32_t device = m.View<RenderDevice>(RenderDeviceAddress())->device;
  console::GfxSetVertexDeclaration(ctx, device, s.declaration);
  console::GfxSetVertexShader(ctx, device, s.vertexShader);
  console::GfxSetPixelShader(ctx, device, s.pixelShader);
}

}  // namespace zt::guest::render
