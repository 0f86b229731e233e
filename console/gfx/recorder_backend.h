#pragma once
// The recorder back-end: the test oracle of the graphics library. It keeps
// the last frames handed over and, for every draw, the state the draw was
// made with, decoded from the command list and the records in console
// memory: targets, shaders, declaration, streams, textures with their
// fetch words, render states, the constants and the vertex bytes.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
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
  void Apply(const rex::graphics::Command& command, const rex::graphics::CommandList& list, const rex::Memory& memory);
  void RecordDraw(const rex::graphics::DrawCommand& draw, const rex::Memory& memory);
  // Empties `old` into `next`, keeping the storage of its lists and draws.
  void Recycle(RecordedFrame& old, RecordedFrame& next);

  mutable std::mutex mutex_;
  std::deque<RecordedFrame> frames_;
  RecordedFrame current_;
  // State carried across hand-overs and frames.
  std::array<rex::graphics::ResourceRef, rex::graphics::kBindSlotCount> bound_{};
  uint32_t stream_offset_ = 0, stream_stride_ = 0;
  std::array<uint32_t, kRenderStateWords> render_state_{};
  std::array<rex::graphics::FetchCommand, kSamplers> fetch_{};
  std::vector<float> constants_;  // 2 x 256 x 4
  std::vector<RecordedDraw> spare_draws_;  // draws of a dropped frame, for their storage
};

}  // namespace zt::console
