#pragma once
// The console's GPU as the runtime emulates it: the graphics library turns
// the game's calls into a per-frame list of commands and hands it to a
// back-end. A command carries values, never host pointers; resources are
// named by their console address and a generation that changes whenever a
// new resource takes an address, so a back-end that keeps host objects by
// (address, generation) never mistakes a new resource for an old one.
//
// State reaches a back-end as changes: each command changes one piece of
// state, and a draw uses the state the commands before it set (across
// hand-overs too). A back-end reads every resource a list needs (vertex
// bytes, texels, shader code) from console memory inside Submit, so that
// the game may change that memory once Submit returns; it may then work on
// its copies on a thread of its own.
#include <array>
#include <cstdint>
#include <variant>
#include <vector>

namespace rex {
class Memory;
}

namespace rex::graphics {

struct ResourceRef {
  uint32_t address = 0;
  uint32_t generation = 0;
  bool operator==(const ResourceRef&) const = default;
};

// One word of the render state (blend, depth, stencil, cull, fill, alpha
// test, viewport, point states); `word` is the library's index.
struct RenderStateCommand {
  uint16_t word = 0;
  uint32_t value = 0;
};

// Float registers of one stage: `count` registers of four floats from
// `first`, their values in CommandList::floats from `offset`.
struct ConstantsCommand {
  uint8_t stage = 0;  // 0 vertex, 1 pixel
  uint16_t first = 0;
  uint16_t count = 0;
  uint32_t offset = 0;
};

// The six fetch words of a sampler and the texture it reads (none: address 0).
struct FetchCommand {
  uint8_t sampler = 0;
  std::array<uint32_t, 6> words{};
  ResourceRef texture;
};

enum class BindSlot : uint8_t {
  kColourTarget,
  kDepthStencil,
  kDeclaration,
  kVertexShader,
  kPixelShader,
  kVertexStream,
  kIndexBuffer,
};
inline constexpr int kBindSlotCount = 7;

struct BindCommand {
  BindSlot slot = BindSlot::kColourTarget;
  ResourceRef resource;
  uint32_t offset = 0;  // vertex stream: byte offset
  uint32_t stride = 0;  // vertex stream: bytes per vertex
};

enum class DrawKind : uint8_t {
  kStream,   // vertices from stream 0
  kIndexed,  // indices from the index buffer into stream 0
  kInline,   // vertices written into the frame's inline region
};

struct DrawCommand {
  DrawKind kind = DrawKind::kStream;
  uint8_t primitive = 0;  // 1 point list, 4 triangle list, 13 quad list
  uint32_t start = 0;     // first vertex or index
  uint32_t count = 0;     // vertices or indices
  int32_t base = 0;       // indexed: added to every index
  uint32_t inline_address = 0;
  uint32_t inline_stride = 0;
};

struct ClearCommand {
  uint32_t flags = 0;  // 15 colour, 0x30 depth and stencil
  uint32_t colour = 0;
  float depth = 0;
  uint32_t stencil = 0;
  uint32_t rect_count = 0;
};

struct ResolveCommand {
  uint32_t flags = 0;  // bits 0-2 source, 4-6 sample, 0x100 clear colour, 0x200 clear depth and stencil
  ResourceRef source;  // the bound colour target or depth-stencil surface
  ResourceRef texture;
  uint32_t level = 0;
  std::array<float, 4> clear_colour{};
  float clear_depth = 0;
  uint32_t clear_stencil = 0;
};

struct PresentCommand {
  ResourceRef texture;
};

using Command = std::variant<RenderStateCommand, ConstantsCommand, FetchCommand, BindCommand, DrawCommand,
                             ClearCommand, ResolveCommand, PresentCommand>;

struct CommandList {
  std::vector<Command> commands;
  std::vector<float> floats;  // constant values of the ConstantsCommands
  uint64_t frame = 0;          // the frame these commands belong to, counting from 0
  void Clear() {
    commands.clear();
    floats.clear();
  }
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Takes the commands made since the last hand-over. `end_of_frame` marks
  // the last list of a frame (it ends with its PresentCommand).
  virtual void Submit(const CommandList& list, const Memory& memory, bool end_of_frame) = 0;
};

}  // namespace rex::graphics
