// Fuzzes the shader container reader and shader creation: any bytes as a
// container; the reader's every answer stays inside the bytes it was
// given, and a shader created from them gives back all it took when
// released.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_shaders.h"
#include "console/gfx/shader_container.h"
#include "fuzz/guest_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zt::console;
  std::span<const uint8_t> bytes(data, size);
  if (std::optional<ShaderContainerInfo> info = ReadShaderContainer(bytes)) {
    if (uint64_t(info->virtual_size) + info->physical_size > size) std::abort();
    if (uint64_t(info->microcode_offset) + info->microcode_size > info->physical_size) std::abort();
    (void)ShaderKey(bytes, *info);
  }
  if (size > 1u << 16) return 0;
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  const uint32_t container = m.heap().Allocate(uint32_t(size) + 1);
  if (size > 0) m.WriteBytes(container, data, uint32_t(size));
  const uint64_t blocks = m.heap().live_blocks();
  for (bool vertex : {true, false}) {
    const uint32_t shader = vertex ? GfxCreateVertexShader(ctx, container) : GfxCreatePixelShader(ctx, container);
    if (shader != 0 && GfxResourceRelease(ctx, shader) != 0) std::abort();
    if (m.heap().live_blocks() != blocks) std::abort();
  }
  m.heap().Free(container);
  return 0;
}
