// Shader creation and linking.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/gfx/gfx_log.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/gfx_shaders.h"
#include "console/gfx/shader_container.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// Logs the reason and gives back 0, so a caller can refuse a container and return the null shader
// in one statement.
uint32_t Refuse(const char* call, uint32_t container, const std::string& why) {
  REX_CORE_WARN("[gfx] {}: the container at {:#010x} is refused: {}", call, container, why);
  return 0;
}

// Works in three stages: the container is read and validated, then memory is taken for the record
// and the two copies, then the record is filled and introduced to the model. A refusal in the
// first stage leaves nothing to undo.
uint32_t CreateShader(rex::PPCContext& ctx, const char* call, uint32_t container, bool vertex) {
  LogGfxCall(call, {container});
  rex::Memory& m = *ctx.memory;
  std::string why;
  // Decoding the sizes takes 12 bytes, so just these are checked here; how far the container
  // really reaches is known only after that.
  if (container == 0 || !m.IsCommitted(container, 12)) return Refuse(call, container, "no container there");
  uint8_t head[12];
  m.ReadBytes(container, head, sizeof(head));
  std::optional<ContainerSizes> sizes = ReadContainerSizes(head, &why);
  if (!sizes) return Refuse(call, container, why);
  if (sizes->vertex != vertex) return Refuse(call, container, vertex ? "a pixel program" : "a vertex program");
  if (!m.IsCommitted(container, sizes->total())) return Refuse(call, container, "it runs past console memory");
  // From here on the work is done on a host copy, so the bytes that are validated are the same
  // ones that are hashed and stored, even if console memory changes meanwhile. The size is
  // bounded, as ReadContainerSizes refuses totals over the limit.
  std::vector<uint8_t> bytes(sizes->total());
  m.ReadBytes(container, bytes.data(), sizes->total());
  std::optional<ShaderContainerInfo> info = ReadShaderContainer(bytes, &why);
  if (!info) return Refuse(call, container, why);
  const ShaderProgram& program = info->program;
  // The reader has its own limits for these lists, but the record has a fixed number of slots; the
  // copy loops below rely on this test.
  if (program.interpolators.size() > kShaderInterpolatorSlots || program.inputs.size() > kShaderInputSlots) {
    return Refuse(call, container, "too many program words");
  }

  const uint64_t key = ShaderKey(bytes, *info);
  uint32_t record = m.heap().Allocate(sizeof(GfxShader));
  uint32_t virtual_copy = m.heap().Allocate(info->virtual_size);
  // An empty physical part is no failure: its address stays 0, which is why the test below looks
  // at the size as well.
  uint32_t physical_copy = info->physical_size == 0 ? 0 : m.physical().Allocate(info->physical_size);
  if (record == 0 || virtual_copy == 0 || (info->physical_size != 0 && physical_copy == 0)) {
    m.heap().Free(record);
    m.heap().Free(virtual_copy);
    if (physical_copy != 0) m.physical().Free(physical_copy);
    REX_CORE_WARN("[gfx] {}: no memory for a shader of {} bytes", call, sizes->total());
    return 0;
  }
  m.WriteBytes(virtual_copy, bytes.data(), info->virtual_size);
  if (physical_copy != 0) m.WriteBytes(physical_copy, bytes.data() + info->virtual_size, info->physical_size);
  // Fields not set below, such as linked, declaration and strides, stay 0 until
  // GfxLinkVertexShader fills them.
  m.Fill(record, 0, sizeof(GfxShader));
  GfxShader* s = m.View<GfxShader>(record);
  s->kind = vertex ? kResourceVertexShader : kResourcePixelShader;
  s->refs = 1;
  // For a tagged program the high word is kShaderTagMagic and the low word its tag.
  s->keyHigh = uint32_t(key >> 32);
  s->keyLow = uint32_t(key);
  s->container = virtual_copy;
  s->containerSize = info->virtual_size;
  s->physical = physical_copy;
  s->physicalSize = info->physical_size;
  s->microcodeOffset = info->microcode_offset;
  s->microcodeSize = info->microcode_size;
  s->inputCount = uint32_t(program.inputs.size());
  s->interpolatorCount = uint32_t(program.interpolators.size());
  for (size_t i = 0; i < program.inputs.size(); ++i) s->inputs[i] = program.inputs[i];
  for (size_t i = 0; i < program.interpolators.size(); ++i) s->interpolators[i] = program.interpolators[i];
  // 0 is a real index, so the zero fill cannot stand for "no match" in these two tables.
  for (auto& e : s->inputElement) e = kShaderUnmatched;
  for (auto& e : s->pixelInputSource) e = kShaderUnmatched;
  GfxModel& model = gfx_model();
  // The model is locked and told of the record last, when its fields are complete.
  GfxModel::Hold lock(model);
  model.Introduce(record, vertex ? kResourceVertexShader : kResourcePixelShader, true);
  return record;
}

}  // namespace

uint32_t GfxCreateVertexShader(rex::PPCContext& ctx, uint32_t container) {
  return CreateShader(ctx, "GfxCreateVertexShader", container, true);
}

uint32_t GfxCreatePixelShader(rex::PPCContext& ctx, uint32_t container) {
  return CreateShader(ctx, "GfxCreatePixelShader", container, false);
}

void GfxLinkVertexShader(rex::PPCContext& ctx, uint32_t vertex_shader, uint32_t flags, uint32_t declaration,
                         uint32_t strides, uint32_t pixel_shader) {
  LogGfxCall("GfxLinkVertexShader", {vertex_shader, flags, declaration, strides, pixel_shader});
  rex::Memory& m = *ctx.memory;
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  if (model.Find(m, vertex_shader, 1u << kResourceVertexShader) == nullptr) {
    model.WarnOnce("GfxLinkVertexShader", "not a vertex shader");
    return;
  }
  if (declaration != 0 && model.Find(m, declaration, 1u << kResourceDeclaration) == nullptr) {
    model.WarnOnce("GfxLinkVertexShader", "not a declaration");
    return;
  }
  if (pixel_shader != 0 && model.Find(m, pixel_shader, 1u << kResourcePixelShader) == nullptr) {
    model.WarnOnce("GfxLinkVertexShader", "not a pixel shader");
    return;
  }
  // The handles have passed their checks by now, so a refused link leaves the shader's earlier
  // link as it was.
  GfxShader* s = m.View<GfxShader>(vertex_shader);
  s->declaration = declaration;
  s->pixelShader = pixel_shader;
  s->linked = 1;
  // A shader can be linked again with another declaration or pixel shader; clearing first keeps
  // old strides and matches from showing through.
  for (auto& w : s->strides) w = 0;
  for (auto& e : s->inputElement) e = kShaderUnmatched;
  for (auto& e : s->pixelInputSource) e = kShaderUnmatched;

  // The declaration's elements: the streams they use and their usages.
  struct Element {
    uint32_t stream, usage, usage_index;
  };
  std::vector<Element> elements;
  if (declaration != 0) {
    const uint32_t count = m.View<GfxDeclaration>(declaration)->count;
    for (uint32_t i = 0; i < count; ++i) {
      // The elements lie directly behind the declaration's record, kElementSize apart: the stream
      // is the 16-bit value at 0, the usage the byte at 9 and the usage index the byte at 10.
      const uint32_t e = declaration + sizeof(GfxDeclaration) + i * kElementSize;
      elements.push_back({m.Read<uint16_t>(e), m.Read<uint8_t>(e + 9), m.Read<uint8_t>(e + 10)});
    }
  }
  uint32_t streams = 0;
  for (const Element& e : elements) {
    // The count is the highest stream plus one, so elements on streams 0 and 2 give 3. Streams
    // from kShaderStreams up are left out, which bounds the stride loop below.
    if (e.stream < kShaderStreams) streams = std::max(streams, e.stream + 1);
  }
  s->streamCount = streams;
  if (strides != 0 && streams != 0) {
    // An unreadable array leaves the strides at 0, but the link still goes on.
    if (!m.IsCommitted(strides, 4 * streams)) {
      model.WarnOnce("GfxLinkVertexShader", "the stride array is not in console memory");
    } else {
      for (uint32_t i = 0; i < streams; ++i) s->strides[i] = m.Read<uint32_t>(strides + 4 * i);
    }
  }

  for (uint32_t i = 0; i < s->inputCount; ++i) {
    const ShaderInputWord in = DecodeInputWord(s->inputs[i]);
    for (size_t j = 0; j < elements.size(); ++j) {
      // Usage and usage index must both agree, and the first such element wins over later
      // duplicates. Input word 0x15003, for example, decodes to fetch instruction 3, usage 5,
      // index 1.
      if (elements[j].usage == in.usage && elements[j].usage_index == in.usage_index) {
        s->inputElement[i] = uint16_t(j);
        break;
      }
    }
    if (s->inputElement[i] == kShaderUnmatched) {
      REX_CORE_WARN("[gfx] GfxLinkVertexShader: input of usage {} index {} has no element in the declaration",
                    in.usage, in.usage_index);
    }
  }
  if (pixel_shader == 0) return;
  const GfxShader* ps = m.View<GfxShader>(pixel_shader);
  for (uint32_t k = 0; k < ps->interpolatorCount; ++k) {
    const ShaderInterpolatorWord want = DecodeInterpolatorWord(ps->interpolators[k]);
    for (uint32_t j = 0; j < s->interpolatorCount; ++j) {
      const ShaderInterpolatorWord have = DecodeInterpolatorWord(s->interpolators[j]);
      // Pairs are made by register and mask, not by usage, and the masks must be equal: a pixel
      // input with mask 0x7 does not match an output with mask 0xF.
      if (have.reg == want.reg && have.mask == want.mask) {
        s->pixelInputSource[k] = uint16_t(j);
        break;
      }
    }
    if (s->pixelInputSource[k] == kShaderUnmatched) {
      REX_CORE_WARN("[gfx] GfxLinkVertexShader: the pixel program reads register {} mask {:#x}, which the vertex "
                    "program does not write",
                    want.reg, want.mask);
    }
  }
}

}  // namespace zt::console
