// The two pre-render maps of the city, drawn once before the first frame:
// A the depth map seen from above, B the light map.
#include "game/guest/render/prerender_passes.h"

#include "console/gfx/gfx.h"
#include "game/guest/image_data.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/prerender_views.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/resource_wrappers.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/screen_passes.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

constexpr uint32_t kDepthShaderSet = 19;
constexpr uint32_t kLightShaderSet = 20;
constexpr uint32_t kPointList = 1;
constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kSceneVertexStride = 20;
constexpr uint32_t kLightVertexStride = 20;
constexpr uint64_t kStream0Dirty = 1;
constexpr uint32_t kClearDepthStencil = 0x30;
constexpr uint32_t kClearAll = 0x3F;
constexpr uint32_t kResolveDepth = 4;
constexpr uint32_t kResolveColour = 0;
constexpr uint32_t kDepthLessEqual = 3;
constexpr uint32_t kAlphaGreaterEqual = 6;
constexpr uint32_t kCullDefault = 6;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kNoKind = 3;  // a first batch of kind 3 changes no state

// The surface parameter record of both targets: {0, 0xFFFFFFFF, 0}.
struct SurfaceParameters {
  // A surface request carries this record by guest address, so the layout must stay three
  // consecutive 32-bit words with no padding; rex::be converts from host order on each write.
  rex::be<uint32_t> baseTile;
  rex::be<uint32_t> hiZ;
  rex::be<uint32_t> reserved;
};
static_assert(sizeof(SurfaceParameters) == 12);

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
// The image constant holds the address of the record, not the record itself: Read gives the guest
// address and View maps it, so writes through the pointer land directly in guest memory.
PrerenderTarget* TargetA(const rex::Memory& m) { return m.View<PrerenderTarget>(image::Read(image::kPrerenderTargetA)); }
PrerenderTarget* TargetB(const rex::Memory& m) { return m.View<PrerenderTarget>(image::Read(image::kPrerenderTargetB)); }

uint32_t CreateSurface(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format) {
  rex::StackRecord<SurfaceParameters> parameters(ctx);
  // Only this word is written here; the zeros in the other two depend on the stack record starting
  // out cleared.
  parameters->hiZ = 0xFFFFFFFFu;
  return console::GfxCreateTextureB(ctx, width, height, format, 0, parameters.address());
}

// The surface, then (only once it exists) the texture, each handle stored
// as made; true with both.
bool CreateTargetResources(rex::PPCContext& ctx, PrerenderTarget* t, uint32_t width, uint32_t height,
                           uint32_t format) {
  t->surface = CreateSurface(ctx, width, height, format);
  // Leaving here does not touch the texture field, which keeps whatever it held before the call.
  if (t->surface == 0) return false;
  t->texture = CreateRenderTexture(ctx, width, height, format);
  return t->texture != 0;
}

void SaveTargets(rex::PPCContext& ctx, PrerenderTarget* t, uint32_t device) {
  // The fields are overwritten without a release, so every begin needs its end step before the
  // next begin on the same target, or the first pair of references is lost.
  t->savedRenderTarget = console::GfxGetRenderTarget(ctx, device, 0);
  t->savedDepthSurface = console::GfxGetDepthStencilSurface(ctx, device);
}

// Binds the held targets again; ReleaseSaved then drops the references
// the begin step took.
void RestoreTargets(rex::PPCContext& ctx, PrerenderTarget* t, uint32_t device) {
  // Has to run before ReleaseSaved, which sets both fields to 0; in the other order this would
  // bind nothing. A saved 0 is passed on and leaves that slot unbound, as it was.
  console::GfxSetRenderTarget(ctx, device, 0, t->savedRenderTarget);
  console::GfxSetDepthStencilSurface(ctx, device, t->savedDepthSurface);
}

void ReleaseSaved(rex::PPCContext& ctx, PrerenderTarget* t) {
  // A slot that was empty at the begin step holds 0 and is skipped. Clearing the field after the
  // release makes a second call harmless, since no handle is released twice.
  for (rex::be<uint32_t>* saved : {&t->savedRenderTarget, &t->savedDepthSurface}) {
    if (*saved == 0) continue;
    console::GfxResourceRelease(ctx, *saved);
    *saved = 0;
  }
}

// The flags choose what is copied out of the bound targets: kResolveDepth for pass A,
// kResolveColour for pass B. Neither carries a clear bit.
void Resolve(rex::PPCContext& ctx, uint32_t device, uint32_t flags, uint32_t texture) {
  console::GfxResolve(ctx, device, flags, 0, texture, 0, 0, 0, 0, K(*ctx.memory, image::kMeshConstantB), 0, 0);
}

void UploadMatrix(rex::PPCContext& ctx, uint32_t device, uint32_t first, uint32_t address) {
  // Four registers of four floats take the 64 bytes of one matrix, so `first` 0 fills registers 0
  // to 3 and `first` 4 fills 4 to 7.
  console::GfxSetShaderConstantsF(ctx, device, first, address, 4);
}

// Tests bit `kind` of the mask 0x381. Kind 7 shifts it to 7, whose low bit is 1, so it is skipped;
// kind 5 shifts it to 28, low bit 0, so it is drawn. The bound of 10 also keeps large kinds from
// shifting by 32 or more, which is undefined.
bool SkippedKind(uint32_t kind) { return kind < 10 && (kPrerenderSkippedKinds >> kind & 1) != 0; }

// The states a batch of `kind` draws with into the depth map.
void SetKindState(rex::PPCContext& ctx, uint32_t device, uint32_t kind) {
  const rex::Memory& m = *ctx.memory;
  const float c = K(m, image::kMeshConstantC);
  // The states carry over from batch to batch, so the default case depends on draw order: a kind 4
  // batch after a kind 5 one is drawn with alpha test on and culling off, but after a kind 1 one
  // with the reverse.
  switch (kind) {
    case 1:
      console::GfxSetAlphaTestEnable(ctx, device, 0);
      console::GfxSetCullMode(ctx, device, kCullDefault);
      break;
    case 2:
    case 3:
      console::GfxSetAlphaTestEnable(ctx, device, 0);
      console::GfxSetCullMode(ctx, device, kCullDefault);
      WritePixelConstant(m, device, 18, {c, c, c, c});
      break;
    case 5:
      // Only the enable switch changes per kind; the compare function behind it is set once in
      // DrawPrerenderMeshesA. Culling is off, so both faces of these triangles reach the depth
      // map.
      console::GfxSetAlphaTestEnable(ctx, device, 1);
      console::GfxSetCullMode(ctx, device, kCullNone);
      WritePixelConstant(m, device, 18, {c, c, c, c});
      break;
    default:  // 4, 6 and 10 on keep what stands
      break;
  }
}

}  // namespace

uint32_t CreatePrerenderTargetA(rex::PPCContext& ctx) {
  const bool made =
      CreateTargetResources(ctx, TargetA(*ctx.memory), kPrerenderWidthA, kPrerenderHeightA, kPrerenderFormatA);
  return made ? 1 : 0;
}

void BeginPrerenderPassA(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  // Must come before the two binds below, otherwise the pass would save its own targets and the
  // end step would restore those.
  SaveTargets(ctx, TargetA(m), device);
  // No colour target: the pass produces depth alone, which is also why the clear below leaves out
  // the low four colour bits of kClearAll.
  console::GfxSetRenderTarget(ctx, device, 0, 0);
  console::GfxSetDepthStencilSurface(ctx, device, TargetA(m)->surface);
  console::GfxSetDepthEnable(ctx, device, 1);
  console::GfxSetDepthWriteEnable(ctx, device, 1);
  console::GfxSetDepthFunc(ctx, device, kDepthLessEqual);
  console::GfxSetRenderStateD(ctx, device, 0);
  console::GfxSetRenderStateE(ctx, device, 0);
  // Depth is cleared to the constant that the view code uses as one, the far end of the range, so
  // the first surface at a pixel passes the less-or-equal test and nearer ones then replace it.
  console::GfxClear(ctx, device, 0, 0, kClearDepthStencil, 0, K(m, image::kMeshConstantA), 0);
}

void DrawPrerenderMeshesA(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  console::GfxSetAlphaTestEnable(ctx, device, 0);
  SetBlendOpaque(ctx);
  BindShaderSlot(ctx, kDepthShaderSet);
  console::GfxSetStreamSource(ctx, device, 0, Scene(m)->vertexBuffer, 0, kSceneVertexStride, kStream0Dirty);
  console::GfxSetStreamSourceB(ctx, device, Scene(m)->indexBuffer);
  console::GfxSetAlphaFunc(ctx, device, kAlphaGreaterEqual);
  console::GfxSetRenderStateF(ctx, device, 128);
  // Alpha test and culling are set to what SetKindState gives kind 3, the starting value of
  // `previous`. Change them together with kNoKind, or a first batch of that kind draws with the
  // wrong states.
  console::GfxSetAlphaTestEnable(ctx, device, 0);
  console::GfxSetCullMode(ctx, device, kCullDefault);
  {
    rex::StackRecord<scene::Matrix4> matrix(ctx);
    // CopyPrerenderMatrixA fills the stack record and returns its address, so one expression does
    // both the copy and the upload. Target A's view table must be filled by then.
    UploadMatrix(ctx, device, 0, CopyPrerenderMatrixA(ctx, matrix.address()));
    // The same record is reused for the second matrix, which relies on the first upload having
    // taken its data. The loop below uploads no matrices, so this identity serves all batches.
    scene::Store(*matrix.get(), scene::Identity(scene::ReadUnit(m)));
    UploadMatrix(ctx, device, 4, matrix.address());
  }
  uint32_t previous = kNoKind;
  for (uint32_t i = 0; i < Scene(m)->drawCount; ++i) {
    const SceneDraw& d = m.View<SceneDraw>(Scene(m)->draws)[i];
    const uint32_t kind = d.kind;
    // Skipping comes before the kind comparison, so a skipped batch does not disturb `previous`:
    // the kinds 1, 0, 1 set the states once, not twice.
    if (SkippedKind(kind)) continue;
    if (kind != previous) {
      previous = kind;
      SetKindState(ctx, device, kind);
    }
    console::GfxSetTexture(ctx, device, 0, 0, SamplerMask(0));
    // The scene counts in triangles and the draw call in indices, three to a triangle:
    // firstTriangle 10 with triangleCount 4 starts at index 30 and draws 12 indices.
    console::GfxDrawIndexedVertices(ctx, device, kTriangleList, 0, 3 * uint32_t(d.firstTriangle),
                                    3 * uint32_t(d.triangleCount));
  }
}

void EndPrerenderPassA(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  // The copy reads the depth surface that is bound at this moment, so it has to happen before
  // RestoreTargets puts the earlier one back.
  Resolve(ctx, device, kResolveDepth, TargetA(m)->texture);
  RestoreTargets(ctx, TargetA(m), device);
  // These two go to fixed values, not to saved ones: whatever they were before the pass, they are
  // 1 after it.
  console::GfxSetRenderStateD(ctx, device, 1);
  console::GfxSetRenderStateE(ctx, device, 1);
  ReleaseSaved(ctx, TargetA(m));
}

void PrerenderPassA(rex::PPCContext& ctx) {
  CreatePrerenderTargetA(ctx);
  // The table has to be filled before the draw step, which reads its transposed product as the
  // vertex transform.
  FillPrerenderViewTableA(ctx);
  BeginPrerenderPassA(ctx);
  DrawPrerenderMeshesA(ctx);
  EndPrerenderPassA(ctx);
}

uint32_t SetUpPrerenderTargetB(rex::PPCContext& ctx) {
  // Creation comes first because FillPrerenderViewTableB writes nothing while either handle is 0.
  if (!CreateTargetResources(ctx, TargetB(*ctx.memory), kPrerenderSizeB, kPrerenderSizeB, kPrerenderFormatB)) return 0;
  FillPrerenderViewTableB(ctx);
  return 1;
}

void BeginPrerenderPassB(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  SaveTargets(ctx, TargetB(m), device);
  console::GfxSetRenderTarget(ctx, device, 0, TargetB(m)->surface);
  console::GfxSetDepthStencilSurface(ctx, device, 0);
  // Lights must add up whatever their height, so no depth surface is bound and no point can hide
  // another.
  console::GfxSetDepthEnable(ctx, device, 0);
  console::GfxSetDepthWriteEnable(ctx, device, 0);
  console::GfxSetRenderStateD(ctx, device, 0);
  console::GfxSetRenderStateE(ctx, device, 0);
  console::GfxSetAlphaBlendEnable(ctx, device, 1);
  // With both factors at one, a point is added to what is already there: 0.25 drawn over 0.5 gives
  // 0.75. The clear to colour 0 below gives that sum its starting value.
  console::GfxSetSrcBlend(ctx, device, kBlendOne);
  console::GfxSetDestBlend(ctx, device, kBlendOne);
  console::GfxSetRenderStateM(ctx, device, 1);
  console::GfxClear(ctx, device, 0, 0, kClearAll, 0, K(m, image::kMeshConstantA), 0);
  BindShaderSlot(ctx, kLightShaderSet);
  // The matrix is uploaded straight from its place in the record, at +208, without the stack copy
  // pass A makes. SetUpPrerenderTargetB must therefore have run first.
  UploadMatrix(ctx, device, 0,
               image::Read(image::kPrerenderTargetB) + uint32_t(offsetof(PrerenderTarget, viewProjectionT)));
}

void DrawPrerenderPoint(rex::PPCContext& ctx, uint32_t light) {
  rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  // Asks for room for one vertex in the command stream and gets its address; on 0 the light is
  // left out and the pass goes on with the next.
  const uint32_t at = console::GfxDrawVertices(ctx, device, kPointList, 1, kLightVertexStride);
  if (at == 0) return;
  // The light record is itself the vertex, copied byte for byte in guest order, so SceneLight must
  // stay as large as kLightVertexStride.
  m.WriteBytes(at, m.Translate(light, sizeof(SceneLight)), sizeof(SceneLight));
  console::GfxDrawPrologue(ctx, device);
}

void EndPrerenderPassB(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  Resolve(ctx, device, kResolveColour, TargetB(m)->texture);
  RestoreTargets(ctx, TargetB(m), device);
  console::GfxSetDepthEnable(ctx, device, 1);
  console::GfxSetDepthWriteEnable(ctx, device, 1);
  console::GfxSetRenderStateD(ctx, device, 1);
  console::GfxSetRenderStateE(ctx, device, 1);
  // Only the enable is turned back; both blend factors stay at one until other code sets them.
  console::GfxSetAlphaBlendEnable(ctx, device, 0);
  console::GfxSetRenderStateM(ctx, device, 0);
  ReleaseSaved(ctx, TargetB(m));
}

void PrerenderPassB(rex::PPCContext& ctx) {
  SetUpPrerenderTargetB(ctx);
  BeginPrerenderPassB(ctx);
  // The count is read again before every light.
  for (int32_t i = 0; i < int32_t(Scene(*ctx.memory)->lights.size); ++i) {
    // The 20 is the size of one light record, so light 3 lies 60 bytes into the array. It must
    // change along with kLightVertexStride.
    DrawPrerenderPoint(ctx, Scene(*ctx.memory)->lights.data + 20u * uint32_t(i));
  }
  EndPrerenderPassB(ctx);
}

}  // namespace zt::guest::render
