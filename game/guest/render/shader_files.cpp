/*
 * Reads whole files into console heap blocks and makes shaders and the game effect from them.
 * LoadWholeFile is the base: both shader loaders reach it through LoadShaderFile, which differs
 * between them only in the creation call, and InitGameEffects uses it for the effect file.
 * InitGameEffects then fills GameEffectState with declarations, parameter handles and technique
 * handles, whose positions follow the order of the tables they come from. The three setters keep
 * RecordedShaderState in step with what they bind, and the last function ties the entry points to
 * their console addresses.
 */
#include "game/guest/render/shader_files.h"


#include "console/crt/c_heap.h"
#include "console/exports.h"
#include "console/gfx/effect.h"
#include "console/gfx/gfx.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/render/vertex_declarations.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

constexpr uint32_t kShareNone = 0;

// The effect's element lists (laid by the effect set-up: the address is
// ours, not the image's): lengths 1, 2, 1, 2, 3 before each end element.
constexpr uint32_t kEffectListLengths[5] = {1, 2, 1, 2, 3};
// The part of a vertex element that differs between the lists; PutElement fills in the rest.
struct ElementSpec {
  uint16_t offset;
  uint32_t type;
  uint8_t usage;
};
// All five lists in one run, split by kEffectListLengths, whose sum must stay 9. Offsets are bytes
// within a vertex: a colour at 12 follows three floats, and a texture coordinate at 16 follows
// either that colour or four floats.
constexpr ElementSpec kEffectElements[9] = {
    {0, 0x2A23B9, 0},                     // position
    {0, 0x2A23B9, 0},  {12, 0x182886, 10},  // position, colour
    {0, 0x1A23A6, 0},                     // four-float position
    {0, 0x1A23A6, 0},  {16, 0x2C23A5, 5},   // four-float position, texture coordinate
    {0, 0x2A23B9, 0},  {12, 0x182886, 10}, {16, 0x2C23A5, 5},
};

void PutElement(rex::Memory& m, uint32_t at, uint16_t stream, uint16_t offset, uint32_t type, uint8_t usage) {
  VertexElement* e = m.View<VertexElement>(at);
  e->stream = stream;
  e->offset = offset;
  e->type = type;
  e->method = 0;
  e->usage = usage;
  e->usageIndex = 0;
  e->pad11 = 0;
}

// Lays the five lists; gives each list's address.
void LayEffectElements(rex::Memory& m, uint32_t lists[5]) {
  // The area must hold 14 elements, the nine above and five ends. The lists start at elements 0,
  // 2, 5, 7 and 10.
  uint32_t at = image::Read(image::kGameEffectElements);
  uint32_t spec = 0;
  // The spec index is not reset between lists, so each list goes on where the one before it
  // stopped.
  for (uint32_t l = 0; l < 5; ++l) {
    lists[l] = at;
    for (uint32_t i = 0; i < kEffectListLengths[l]; ++i, ++spec, at += sizeof(VertexElement)) {
      const ElementSpec& s = kEffectElements[spec];
      PutElement(m, at, 0, s.offset, s.type, s.usage);
    }
    // The end element closes each list; without it a reader would run on into the next one.
    PutElement(m, at, kEndElementStream, 0, 0xFFFFFFFF, 0);
    at += sizeof(VertexElement);
  }
}

// Callers take this view anew at each use and do not hold the pointer across library calls.
GameEffectState* Effect(const rex::Memory& m) { return m.View<GameEffectState>(image::Read(image::kGameEffectState)); }
RecordedShaderState* Recorded(const rex::Memory& m) {
  return m.View<RecordedShaderState>(image::Read(image::kRecordedShaderState));
}

// The create argument is the console address of the library's creation call, which is the only
// difference between vertex and pixel shaders.
int32_t LoadShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out, uint32_t create) {
  rex::Memory& m = *ctx.memory;
  // Cleared first, so that every failure below leaves a 0 handle and not an old one.
  m.Write<uint32_t>(shader_out, 0);
  rex::StackRecord<rex::be<uint32_t>> buffer(ctx);
  const uint32_t result = LoadWholeFile(ctx, path, buffer.address(), 0);
  // Failure codes have the top bit set: 0x80070006 is negative as a signed value, while success is
  // 0.
  if (int32_t(result) < 0) return int32_t(result);
  const uint32_t microcode = *buffer.get();
  const uint32_t shader = rex::Call<uint32_t>(ctx, create, microcode);
  // The handle is stored before it is tested, and the microcode is freed on both outcomes, so a
  // refused shader leaves no block behind.
  m.Write<uint32_t>(shader_out, shader);
  console::CrtFree(ctx, microcode);  // the library keeps its own copy
  if (shader == 0) {
    REX_CORE_WARN("[render] shader file {} is not a shader this game can use", m.ReadCString(path, 260));
    return int32_t(kShaderOutOfMemory);
  }
  return 0;
}

}  // namespace

uint32_t LoadWholeFile(rex::PPCContext& ctx, uint32_t path, uint32_t buffer_out, uint32_t size_out) {
  rex::Memory& m = *ctx.memory;
  // The size reads 0 after any failure; the real size is written only once the whole file is in
  // memory.
  if (size_out != 0) m.Write<uint32_t>(size_out, 0);
  const uint32_t file = console::SysCreateFile(ctx, path, console::kGenericRead, kShareNone, 0,
                                               console::kOpenExisting, 0, 0);
  if (file == console::kInvalidFileHandle) return kShaderFileNotFound;
  const uint32_t size = console::SysGetFileSize(ctx, file, 0);
  const uint32_t buffer = console::CrtMalloc(ctx, size);
  if (buffer == 0) {
    // Each way out after the open must close the file; this one comes before the common close
    // below.
    console::SysCloseHandle(ctx, file);
    return kShaderOutOfMemory;
  }
  rex::StackRecord<rex::be<uint32_t>> read(ctx);
  rex::Call<uint32_t>(ctx, console::addr::kSysReadFile, file, buffer, size, read.address(), 0u);
  console::SysCloseHandle(ctx, file);
  // Success is judged by the number of bytes read: for a file of 1000 bytes, a count of 900 frees
  // the block and reports a short read.
  if (*read.get() != size) {
    console::CrtFree(ctx, buffer);
    return kShaderShortRead;
  }
  if (size_out != 0) m.Write<uint32_t>(size_out, size);
  // From here the block belongs to the caller, who frees it with CrtFree.
  m.Write<uint32_t>(buffer_out, buffer);
  return 0;
}

int32_t LoadVertexShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out) {
  return LoadShaderFile(ctx, path, shader_out, console::addr::kGfxCreateVertexShader);
}

int32_t LoadPixelShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out) {
  return LoadShaderFile(ctx, path, shader_out, console::addr::kGfxCreatePixelShader);
}

void InitGameEffects(rex::PPCContext& ctx, uint32_t path, uint32_t flags) {
  rex::Memory& m = *ctx.memory;
  Effect(m)->flags = flags;
  const uint32_t device_copy = m.Read<uint32_t>(image::Read(image::kSecondDeviceWord));
  // A device word of 0 means the state has not taken a device yet. An effect handle still held at
  // that point is released before a new one is made.
  if (Effect(m)->device == 0) {
    Effect(m)->device = device_copy;
    if (const uint32_t old = Effect(m)->effect) {
      console::FxReleaseEffect(ctx, old, device_copy);
      Effect(m)->effect = 0;  // released: no handle to keep
    }
  }
  uint32_t lists[5];
  LayEffectElements(m, lists);
  // Declaration i belongs to list i, so reordering the element table also changes what each index
  // means.
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t declaration = console::GfxCreateVertexDeclaration(ctx, lists[i]);
    Effect(m)->declarations[i] = declaration;
  }

  // Made outside the choice below so that its text stays alive for the load and for both failure
  // messages.
  core::GuestText default_path(ctx, image::Read(m, image::kGameEffectPath));
  const uint32_t file = path != 0 ? path : default_path.address();
  rex::StackRecord<rex::be<uint32_t>> buffer(ctx);
  LoadWholeFile(ctx, file, buffer.address(), 0);
  // The library gets the address of the effect field itself and writes the new handle there, which
  // is why the test below reads the state and not a result.
  const uint32_t effect_word = image::Read(image::kGameEffectState) + offsetof(GameEffectState, effect);
  console::FxCreateEffect(ctx, device_copy, *buffer.get(), flags, effect_word);
  console::CrtFree(ctx, *buffer.get());
  if (Effect(m)->effect == 0) {
    REX_CORE_CRITICAL("[render] the game effect {} cannot be created", m.ReadCString(file, 260));
    core::GuestText message(ctx, image::Read(m, image::kFatalGameEffect));
    rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), message.address(), file);
    return;  // not reached: the fatal error does not return
  }
  const uint32_t effect = Effect(m)->effect;
  // Handles are stored by position in the name table, so the table's order fixes the meaning of
  // each index. The count must match the parameters array.
  for (uint32_t i = 0; i < 14; ++i) {
    core::GuestText name(ctx, image::Read(m, image::kGameEffectParameterNames[i]));
    const uint32_t handle = console::FxGetParameterByName(ctx, effect, 0, name.address());
    Effect(m)->parameters[i] = handle;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    core::GuestText name(ctx, image::Read(m, image::kGameEffectTechniqueNames[i]));
    const uint32_t handle = console::FxGetTechniqueByName(ctx, effect, name.address());
    Effect(m)->techniques[i] = handle;
  }
}

// The library is called every time, even when the same handle is already recorded. Binding
// directly through the library instead would leave the record out of date.
uint32_t SetDeclarationCached(rex::PPCContext& ctx, uint32_t device, uint32_t declaration) {
  console::GfxSetVertexDeclaration(ctx, device, declaration);
  Recorded(*ctx.memory)->declaration = declaration;
  return 0;
}

uint32_t SetVertexShaderCached(rex::PPCContext& ctx, uint32_t device, uint32_t shader) {
  console::GfxSetVertexShader(ctx, device, shader);
  Recorded(*ctx.memory)->vertexShader = shader;
  return 0;
}

uint32_t SetPixelShaderCached(rex::PPCContext& ctx, uint32_t device, uint32_t shader) {
  console::GfxSetPixelShader(ctx, device, shader);
  Recorded(*ctx.memory)->pixelShader = shader;
  return 0;
}

// The two loaders share one signature, as do the three setters, so a function paired with the
// wrong entry would still compile.
void RegisterShaderFileFunctions(rex::FunctionTable& table) {
  RegisterEntry<&LoadVertexShaderFile>(table, image::kLoadVertexShaderFileEntry);
  RegisterEntry<&LoadPixelShaderFile>(table, image::kLoadPixelShaderFileEntry);
  RegisterEntry<&InitGameEffects>(table, image::kInitGameEffectsEntry);
  RegisterEntry<&LoadWholeFile>(table, image::kLoadWholeFileEntry);
  RegisterEntry<&SetDeclarationCached>(table, image::kSetDeclarationCachedEntry);
  RegisterEntry<&SetVertexShaderCached>(table, image::kSetVertexShaderCachedEntry);
  RegisterEntry<&SetPixelShaderCached>(table, image::kSetPixelShaderCachedEntry);
}

}  // namespace zt::guest::render
