#pragma once
// The graphics library's state model. The game's calls change the device
// record in console memory and a host-side copy of the bindings; each draw
// consumes the dirty bits (also those that game code set by writing the
// shadow itself) and appends the state changes since the last draw and the
// draw to the frame's command list; GfxPresent hands the list to the
// back-end. A lock of a buffer or texture that a command not yet handed
// over reads hands the commands so far over first, as a lock waits for the
// GPU. One mutex serves the whole model: the loading thread creates and
// locks resources while the main thread draws.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/gfx/records.h"
#include "console/gfx/recorder_backend.h"
#include "runtime/rex/graphics/commands.h"

namespace rex {
class Memory;
}

namespace zt::console {

class GfxModel {
 public:
  static constexpr uint32_t kInlineRegionSize = 4u << 20;

  GfxModel();
  // The recorder back-end; the model hands its frames to it unless another
  // back-end is set.
  RecorderBackend& recorder() { return *recorder_; }
  void set_backend(std::shared_ptr<rex::graphics::Backend> backend);
  // Forgets every device and resource (tests).
  void Reset();

  // Everything below is the library's own use, under a Hold (or mutex()
  // where no texture bind of the calling thread can be waiting).
  std::mutex& mutex() { return mutex_; }

  // The model's lock; taking it first applies the texture binds this thread
  // queued since it last held it, in their order.
  class Hold {
   public:
    explicit Hold(GfxModel& model) : lock_(model.mutex_) { model.ApplyQueuedTextures(); }

   private:
    std::lock_guard<std::mutex> lock_;
  };

  // A texture bind of sampler `sampler` (below kSamplers) to `address`, a
  // texture whose record decodes (0: none), applied under the next Hold of
  // this thread, so that a draw's calls take the lock once.
  void QueueTexture(uint32_t sampler, uint32_t address);

  struct ResourceInfo {
    uint32_t kind = 0;
    uint32_t generation = 0;
    uint64_t pending_epoch = 0;  // the hand-over epoch of the last command that reads it
    bool owned = false;          // record (and data) made by the library, freed at the last release
  };

  // A new record at `address` (created or re-initialised): a new generation.
  ResourceInfo& Introduce(uint32_t address, uint32_t kind, bool owned);
  // The record at `address` when it decodes as one of `kinds` (a bit mask
  // of 1 << kind); null otherwise.
  ResourceInfo* Find(const rex::Memory& memory, uint32_t address, uint32_t kinds);
  // The kind of the record at `address` when it decodes as one of `kinds`
  // (Find's checks of console memory, which need no lock); -1 otherwise.
  static int32_t DecodedKind(const rex::Memory& memory, uint32_t address, uint32_t kinds);
  void Forget(uint32_t address);
  rex::graphics::ResourceRef Ref(uint32_t address, const ResourceInfo* info) const {
    return info == nullptr ? rex::graphics::ResourceRef{} : rex::graphics::ResourceRef{address, info->generation};
  }

  // Logs a refused handle once per call name (with or without the lock).
  void WarnOnce(const char* call, const std::string& what);

  // The device record at `address` when it is the live device. Needs no
  // lock: the record is console memory of the drawing thread.
  GfxDevice* Device(const rex::Memory& memory, uint32_t address);
  uint32_t CreateDevice(rex::Memory& memory, uint32_t width, uint32_t height);

  struct Bindings {
    std::array<uint32_t, rex::graphics::kBindSlotCount> address{};
    std::array<ResourceInfo*, rex::graphics::kBindSlotCount> info{};
    uint32_t stream_offset = 0, stream_stride = 0;
    std::array<uint32_t, kSamplers> texture{};
    std::array<ResourceInfo*, kSamplers> texture_info{};
    uint32_t textured = 0;  // bit s: sampler s reads a texture
  };
  Bindings& bindings() { return bound_; }
  void Bind(rex::graphics::BindSlot slot, uint32_t address, ResourceInfo* info, uint32_t offset = 0,
            uint32_t stride = 0);
  // The texture sampler `sampler` (below kSamplers) reads; none when `info` is null.
  void BindTexture(uint32_t sampler, uint32_t address, ResourceInfo* info);

  // Appends the state changes and the draw.
  void Draw(rex::Memory& memory, GfxDevice& device, const rex::graphics::DrawCommand& draw);
  // A command that is not a draw (clear, resolve), after the state changes.
  void Append(rex::Memory& memory, GfxDevice& device, rex::graphics::Command command);
  // Room in the frame's inline region; 0 when full.
  uint32_t InlineRoom(uint32_t bytes);
  // Hands the commands so far to the back-end when one of them reads
  // `address` (before a lock writes it).
  void HandOverIfPending(const rex::Memory& memory, uint32_t address);
  void Present(rex::Memory& memory, GfxDevice& device, uint32_t texture);
  uint64_t frame() const { return list_.frame; }
  // The inline draw GfxDrawVertices opened, closed by GfxDrawPrologue.
  void OpenInline(const rex::graphics::DrawCommand& draw) {
    inline_draw_ = draw;
    inline_open_ = true;
  }
  void DropInline() { inline_open_ = false; }
  // The open inline draw, now closed; null when none is open.
  const rex::graphics::DrawCommand* CloseInline() {
    if (!inline_open_) return nullptr;
    inline_open_ = false;
    return &inline_draw_;
  }

 private:
  void EmitStateChanges(rex::Memory& memory, GfxDevice& device);
  // Find's part under the lock: the record's entry, introduced when new.
  ResourceInfo& Entry(uint32_t address, uint32_t kind);
  void ApplyQueuedTextures();
  // The runtime's draw controls, taken at the first draw of each frame
  // (copied only when they changed) with a pending draw dump request.
  void TakeDrawControls();
  uint64_t BoundShaderKey(const rex::Memory& memory, rex::graphics::BindSlot slot) const;
  bool IsHidden(uint64_t vertex_key, uint64_t pixel_key) const;
  void HandOver(const rex::Memory& memory, bool end_of_frame);
  rex::graphics::Backend& backend() { return backend_ ? *backend_ : *recorder_; }

  std::mutex mutex_;
  std::shared_ptr<RecorderBackend> recorder_;
  std::shared_ptr<rex::graphics::Backend> backend_;
  std::unordered_map<uint32_t, ResourceInfo> resources_;
  uint32_t next_generation_ = 1;
  uint64_t epoch_ = 1;
  std::mutex warn_mutex_;
  std::set<std::string> warned_;  // under warn_mutex_

  std::atomic<uint32_t> device_ = 0;
  uint32_t inline_region_ = 0;
  uint32_t inline_used_ = 0;
  rex::graphics::DrawCommand inline_draw_;
  bool inline_open_ = false;
  Bindings bound_;
  // What the command list has told the back-end so far.
  std::array<uint32_t, rex::graphics::kBindSlotCount> sent_address_{};
  std::array<uint32_t, rex::graphics::kBindSlotCount> sent_generation_{};
  uint32_t sent_stream_offset_ = 0, sent_stream_stride_ = 0;
  std::array<uint32_t, kRenderStateWords> sent_state_{};
  std::array<rex::graphics::ResourceRef, kSamplers> sent_texture_{};
  // A back-end attached (or detached) since the last draw has seen none of
  // the state: the next draw sends all of it.
  bool resend_ = false;
  rex::graphics::CommandList list_;
  // Hidden draws and the draw dump, as the controls stood at the frame's
  // first draw.
  struct DrawFilter {
    uint64_t frame = ~uint64_t(0);  // the frame they were taken for
    bool hide = false;
    std::vector<std::pair<uint64_t, uint64_t>> pairs;  // vertex, pixel; 0 = any
    uint64_t generation = ~uint64_t(0);  // of the controls taken
    uint64_t watched_pixel_key = 0;
    bool dumping = false;  // this frame's draws are logged
    uint32_t dumped = 0, dumped_hidden = 0;
  };
  DrawFilter filter_;
};

// The process's graphics library.
GfxModel& gfx_model();

}  // namespace zt::console
