#include "game/guest/render/shader_files.h"

#include "console/crt/runtime_library.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

// The file's bytes in a new heap block, its address to `buffer_out`.
uint32_t LoadWholeFile(rex::PPCContext& ctx, uint32_t path, uint32_t* buffer_out) {
  rex::Memory& m = *ctx.memory;
  uint32_t file = console::SysCreateFile(ctx, path, console::kGenericRead, 0, 0, console::kOpenExisting, 0, 0);
  if (file == console::kInvalidFileHandle) return kShaderFileNotFound;
  uint32_t size = console::SysGetFileSize(ctx, file, 0);
  uint32_t buffer = size == 0xFFFFFFFF ? 0 : m.heap().Allocate(size);
  if (buffer == 0) {
    console::SysCloseHandle(ctx, file);
    return kShaderOutOfMemory;
  }
  rex::StackScope frame(ctx, 16);
  m.Write<uint32_t>(frame.address(), 0);
  console::SysReadFile(ctx, file, buffer, size, frame.address(), 0);
  console::SysCloseHandle(ctx, file);
  if (m.Read<uint32_t>(frame.address()) != size) {
    m.heap().Free(buffer);
    return kShaderShortRead;
  }
  *buffer_out = buffer;
  return 0;
}

int32_t LoadShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out) {
  ctx.memory->Write<uint32_t>(shader_out, 0);
  uint32_t microcode = 0;
  uint32_t result = LoadWholeFile(ctx, path, &microcode);
  if (result != 0) return int32_t(result);
  ctx.memory->Write<uint32_t>(shader_out, microcode);  // the shader object keeps the microcode
  return 0;
}

}  // namespace

int32_t LoadVertexShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out) {
  return LoadShaderFile(ctx, path, shader_out);
}

int32_t LoadPixelShaderFile(rex::PPCContext& ctx, uint32_t path, uint32_t shader_out) {
  return LoadShaderFile(ctx, path, shader_out);
}

void InitGameEffects(rex::PPCContext& /*ctx*/, uint32_t /*path*/, uint32_t /*flags*/) {}

void RegisterShaderFileFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kLoadVertexShaderFileEntry), &rex::Thunk<&LoadVertexShaderFile>);
  table.Register(image::Read(image::kLoadPixelShaderFileEntry), &rex::Thunk<&LoadPixelShaderFile>);
  table.Register(image::Read(image::kInitGameEffectsEntry), &rex::Thunk<&InitGameEffects>);
}

}  // namespace zt::guest::render
