#pragma once
// The recorder back-end: the test oracle of the graphics library. It keeps
// the last frames handed over and, for every draw, the state the draw was
// made with, decoded from the command list and the records in console
// memory: targets, shaders, declaration, streams, textures with their
// fetch words, render states, the constants and the vertex bytes.
//
// A hand-over keeps only what the draws read from console memory (shader
// keys, texture headers, vertex and index bytes, each range copied once
// per hand-over however many draws read it) beside the commands; a reader
// gets the frames' draws rebuilt from the commands and those copies. The
// headless game records every frame and reads none.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "console/gfx/records.h"
#include "runtime/rex/graphics/commands.h"

namespace zt::console {

struct RecordedSampler {
  uint32_t sampler = 0;
  rex::graphics::ResourceRef texture;
  std::array<uint32_t, kFetchWords> fetch{};
  uint32_t format = 0;
  uint32_t width = 0, height = 0, depth = 0;
  uint8_t dimension = 0;
  uint32_t AddressU() const { return (fetch[0] >> kAddressUShift) & 7; }
  uint32_t AddressV() const { return (fetch[0] >> kAddressVShift) & 7; }
  uint32_t AddressW() const { return (fetch[0] >> kAddressWShift) & 7; }
  uint32_t MagFilter() const { return (fetch[3] >> kMagFilterShift) & 3; }
  uint32_t MinFilter() const { return (fetch[3] >> kMinFilterShift) & 3; }
  uint32_t MipFilter() const { return (fetch[3] >> kMipFilterShift) & 3; }
  uint32_t MaxAnisotropy() const { return (fetch[3] >> kAnisoShift) & 15; }
  float LodBias() const;
};

struct RecordedDraw {
  rex::graphics::DrawCommand draw;
  std::array<rex::graphics::ResourceRef, rex::graphics::kBindSlotCount> bound{};
  uint32_t stream_offset = 0, stream_stride = 0;
  uint64_t vertex_shader_key = 0, pixel_shader_key = 0;
  std::array<uint32_t, kRenderStateWords> render_state{};
  std::vector<RecordedSampler> samplers;  // the samplers with a texture, by number
  std::vector<uint8_t> vertex_bytes;       // the vertices the draw reads (indexed: from the lowest index)
  std::vector<uint32_t> indices;           // indexed draws
  size_t constant_writes = 0;              // writes of the frame before this draw

  rex::graphics::ResourceRef Bound(rex::graphics::BindSlot slot) const { return bound[size_t(slot)]; }
  uint32_t State(GfxRenderState word) const { return render_state[word]; }
  // Blending as the back-end applies it: off, or the packed word.
  bool BlendOn() const { return render_state[kRsBlendEnable] != 0; }
  const RecordedSampler* Sampler(uint32_t s) const;
};

struct RecordedFrame {
  uint64_t frame = 0;
  std::vector<RecordedDraw> draws;
  std::vector<rex::graphics::ClearCommand> clears;
  std::vector<rex::graphics::ResolveCommand> resolves;
  std::optional<rex::graphics::PresentCommand> present;
  // Every command of the frame in order (constants as offsets into `floats`).
  std::vector<rex::graphics::Command> commands;
  std::vector<float> floats;
  uint32_t handovers = 0;  // lists the frame came in

  // A constant register (0-255 of a stage) as the draw saw it.
  std::array<float, 4> Constant(const RecordedDraw& draw, int stage, uint32_t reg) const;

  // Internal: the register files at the frame's start and the writes since.
  struct ConstantWrite {
    uint8_t stage;
    uint16_t reg;
    std::array<float, 4> value;
  };
  std::vector<float> start_constants;  // 2 x 256 x 4
  std::vector<ConstantWrite> writes;
};

class RecorderBackend : public rex::graphics::Backend {
 public:
  static constexpr size_t kKeptFrames = 4;
  RecorderBackend();
  void Submit(const rex::graphics::CommandList& list, const rex::Memory& memory, bool end_of_frame) override;

  // The frames presented last, oldest first (at most kKeptFrames).
  std::vector<RecordedFrame> frames() const;
  // The last presented frame; or the frame in progress when `in_progress`.
  std::optional<RecordedFrame> last_frame() const;
  RecordedFrame current() const;
  void Reset();

 private:
  // The state the commands set, carried across hand-overs and frames.
  struct State {
    std::array<rex::graphics::ResourceRef, rex::graphics::kBindSlotCount> bound{};
    uint32_t stream_offset = 0, stream_stride = 0;
    std::array<uint32_t, kRenderStateWords> render_state{};
    std::array<rex::graphics::FetchCommand, kSamplers> fetch{};
    uint32_t textured = 0;  // bit s: fetch[s] names a texture
  };
  struct TextureHeader {
    uint32_t format = 0, width = 0, height = 0, depth = 0;
    uint8_t dimension = 0;
    bool operator==(const TextureHeader&) const = default;
  };
  // What one draw read from console memory at its hand-over.
  struct DrawCapture {
    uint64_t vertex_shader_key = 0, pixel_shader_key = 0;
    size_t headers = 0;  // its textured samplers' headers from here, by sampler
    size_t vertex_at = 0, vertex_size = 0;  // in the frame's vertex bytes
    size_t index_at = 0, index_count = 0;   // raw indices in the frame's index bytes
    uint8_t index_size = 0;
  };
  // The console range a hand-over copied last into one of the byte stores;
  // a draw whose range starts inside it takes its bytes from there.
  struct CopiedRange {
    uint64_t begin = 0, end = 0;
    size_t at = 0;
  };
  // A frame as it was handed over.
  struct Capture {
    RecordedFrame frame;  // without its draws and constant writes
    State start;          // the state at the frame's start
    std::vector<DrawCapture> draws;
    std::vector<TextureHeader> headers;
    std::vector<uint8_t> vertex_bytes, index_bytes;
  };

  static void Step(State& state, const rex::graphics::Command& command);
  void CaptureDraw(const rex::graphics::DrawCommand& draw, const rex::Memory& memory);
  // The bytes [address, address + size) in `bytes` when they are committed
  // console memory (else none): their offset there and their size.
  static std::pair<size_t, size_t> Keep(const rex::Memory& memory, uint64_t address, uint64_t size,
                                        std::vector<uint8_t>& bytes, CopiedRange& copied);
  static RecordedFrame Rebuild(const Capture& capture);
  // Empties `old` into `next`, keeping the storage of its lists.
  static void Recycle(Capture& old, Capture& next);

  mutable std::mutex mutex_;
  std::deque<Capture> frames_;
  Capture current_;
  State state_;
  std::vector<float> constants_;  // 2 x 256 x 4
  CopiedRange copied_vertices_, copied_indices_;  // of the hand-over in progress
  std::vector<TextureHeader> scratch_headers_;
};

}  // namespace zt::console
