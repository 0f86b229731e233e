#include "console/gfx/recorder_backend.h"

#include <algorithm>
#include <bit>

#include "runtime/rex/memory/memory.h"

namespace zt::console {
namespace {

using namespace rex::graphics;

constexpr size_t kStageFloats = 256 * 4;

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

// The bytes [address, address + size) when they are committed console
// memory; else null (a record that does not decode gives nothing).
const uint8_t* Range(const rex::Memory& memory, uint64_t address, uint64_t size) {
  if (size == 0 || address + size > 0x100000000ull || size > (64u << 20) ||
      !memory.IsCommitted(uint32_t(address), uint32_t(size))) {
    return nullptr;
  }
  return memory.Translate(uint32_t(address), uint32_t(size));
}

// `out` holds those bytes, or nothing; its storage is reused.
void ReadRange(const rex::Memory& memory, uint64_t address, uint64_t size, std::vector<uint8_t>& out) {
  const uint8_t* bytes = Range(memory, address, size);
  if (bytes == nullptr) {
    out.clear();
  } else {
    out.assign(bytes, bytes + size);
  }
}

template <typename T>
const T* Record(const rex::Memory& memory, uint32_t address, uint32_t kind) {
  if (address == 0 || address % 4 != 0 || !memory.IsCommitted(address, sizeof(T))) return nullptr;
  const T* r = memory.View<T>(address);
  return r->kind == kind ? r : nullptr;
}

uint64_t ShaderKey(const rex::Memory& memory, ResourceRef ref, uint32_t kind) {
  const GfxShader* s = Record<GfxShader>(memory, ref.address, kind);
  return s == nullptr ? 0 : (uint64_t(s->keyHigh) << 32) | s->keyLow;
}

}  // namespace

float RecordedSampler::LodBias() const { return std::bit_cast<float>(fetch[4]); }

const RecordedSampler* RecordedDraw::Sampler(uint32_t s) const {
  for (const RecordedSampler& r : samplers) {
    if (r.sampler == s) return &r;
  }
  return nullptr;
}

std::array<float, 4> RecordedFrame::Constant(const RecordedDraw& draw, int stage, uint32_t reg) const {
  for (size_t i = std::min(draw.constant_writes, writes.size()); i-- > 0;) {
    if (writes[i].stage == stage && writes[i].reg == reg) return writes[i].value;
  }
  std::array<float, 4> v{};
  if (reg < 256 && start_constants.size() == 2 * kStageFloats) {
    std::copy_n(start_constants.begin() + stage * kStageFloats + reg * 4, 4, v.begin());
  }
  return v;
}

RecorderBackend::RecorderBackend() { Reset(); }

void RecorderBackend::Reset() {
  std::lock_guard lock(mutex_);
  frames_.clear();
  bound_ = {};
  stream_offset_ = stream_stride_ = 0;
  render_state_ = {};
  fetch_ = {};
  constants_.assign(2 * kStageFloats, 0.0f);
  current_ = RecordedFrame{};
  current_.start_constants = constants_;
  spare_draws_.clear();
}

void RecorderBackend::Submit(const CommandList& list, const rex::Memory& memory, bool end_of_frame) {
  std::lock_guard lock(mutex_);
  current_.frame = list.frame;
  ++current_.handovers;
  const size_t float_base = current_.floats.size();
  current_.floats.insert(current_.floats.end(), list.floats.begin(), list.floats.end());
  const size_t command_base = current_.commands.size();
  current_.commands.insert(current_.commands.end(), list.commands.begin(), list.commands.end());
  for (const Command& command : list.commands) Apply(command, list, memory);
  // The kept constants point into the frame's floats, not the list's.
  if (float_base != 0) {
    for (size_t i = command_base; i < current_.commands.size(); ++i) {
      if (auto* c = std::get_if<ConstantsCommand>(&current_.commands[i])) c->offset += uint32_t(float_base);
    }
  }
  if (end_of_frame) {
    // The oldest frame kept gives its storage to the next one.
    RecordedFrame next;
    if (frames_.size() == kKeptFrames) {
      Recycle(frames_.front(), next);
      frames_.pop_front();
    }
    frames_.push_back(std::move(current_));
    current_ = std::move(next);
    current_.frame = list.frame + 1;
    current_.start_constants = constants_;
  }
}

void RecorderBackend::Recycle(RecordedFrame& old, RecordedFrame& next) {
  // A draw's bytes past this stay with no draw: one large draw does not
  // leave large buffers behind in every draw that takes its place.
  constexpr size_t kKeptDrawBytes = 64u << 10;
  for (RecordedDraw& d : old.draws) {
    if (d.vertex_bytes.capacity() > kKeptDrawBytes) std::vector<uint8_t>().swap(d.vertex_bytes);
    if (d.indices.capacity() * sizeof(uint32_t) > kKeptDrawBytes) std::vector<uint32_t>().swap(d.indices);
    spare_draws_.push_back(std::move(d));
  }
  auto take = [](auto& from, auto& to) {
    from.clear();
    to = std::move(from);
  };
  take(old.draws, next.draws);
  take(old.clears, next.clears);
  take(old.resolves, next.resolves);
  take(old.commands, next.commands);
  take(old.floats, next.floats);
  take(old.writes, next.writes);
  take(old.start_constants, next.start_constants);
}

void RecorderBackend::Apply(const Command& command, const CommandList& list, const rex::Memory& memory) {
  std::visit(Overload{
                 [&](const RenderStateCommand& c) {
                   if (c.word < kRenderStateWords) render_state_[c.word] = c.value;
                 },
                 [&](const ConstantsCommand& c) {
                   for (uint32_t r = 0; r < c.count; ++r) {
                     uint32_t reg = c.first + r;
                     if (reg >= 256 || c.stage > 1) break;
                     RecordedFrame::ConstantWrite w{c.stage, uint16_t(reg), {}};
                     std::copy_n(list.floats.begin() + c.offset + 4 * r, 4, w.value.begin());
                     std::copy(w.value.begin(), w.value.end(), constants_.begin() + c.stage * kStageFloats + reg * 4);
                     current_.writes.push_back(w);
                   }
                 },
                 [&](const FetchCommand& c) {
                   if (c.sampler < kSamplers) fetch_[c.sampler] = c;
                 },
                 [&](const BindCommand& c) {
                   bound_[size_t(c.slot)] = c.resource;
                   if (c.slot == BindSlot::kVertexStream) {
                     stream_offset_ = c.offset;
                     stream_stride_ = c.stride;
                   }
                 },
                 [&](const DrawCommand& c) { RecordDraw(c, memory); },
                 [&](const ClearCommand& c) { current_.clears.push_back(c); },
                 [&](const ResolveCommand& c) { current_.resolves.push_back(c); },
                 [&](const PresentCommand& c) { current_.present = c; },
             },
             command);
}

void RecorderBackend::RecordDraw(const DrawCommand& draw, const rex::Memory& memory) {
  RecordedDraw& d = current_.draws.emplace_back();
  if (!spare_draws_.empty()) {
    // The storage of a draw of a frame no longer kept.
    d.samplers = std::move(spare_draws_.back().samplers);
    d.vertex_bytes = std::move(spare_draws_.back().vertex_bytes);
    d.indices = std::move(spare_draws_.back().indices);
    spare_draws_.pop_back();
    d.samplers.clear();
    d.vertex_bytes.clear();
    d.indices.clear();
  }
  d.draw = draw;
  d.bound = bound_;
  d.stream_offset = stream_offset_;
  d.stream_stride = stream_stride_;
  d.render_state = render_state_;
  d.constant_writes = current_.writes.size();
  d.vertex_shader_key = ShaderKey(memory, d.Bound(BindSlot::kVertexShader), kResourceVertexShader);
  d.pixel_shader_key = ShaderKey(memory, d.Bound(BindSlot::kPixelShader), kResourcePixelShader);
  for (uint32_t s = 0; s < kSamplers; ++s) {
    const FetchCommand& f = fetch_[s];
    if (f.texture.address == 0) continue;
    RecordedSampler r;
    r.sampler = s;
    r.texture = f.texture;
    r.fetch = f.words;
    if (const auto* t = Record<GfxTextureHeader>(memory, f.texture.address, kResourceTexture)) {
      r.format = t->format;
      r.width = t->width;
      r.height = t->height;
      r.depth = t->depth;
      r.dimension = t->dimension;
    }
    d.samplers.push_back(r);
  }
  if (draw.kind == DrawKind::kInline) {
    ReadRange(memory, draw.inline_address, uint64_t(draw.count) * draw.inline_stride, d.vertex_bytes);
  } else if (const auto* stream = Record<GfxResource>(memory, d.Bound(BindSlot::kVertexStream).address,
                                                      kResourceBuffer)) {
    uint64_t first = draw.start;
    uint64_t last = uint64_t(draw.start) + draw.count;  // one past
    if (draw.kind == DrawKind::kIndexed) {
      first = last = 0;
      const auto* ib = Record<GfxResource>(memory, d.Bound(BindSlot::kIndexBuffer).address, kResourceIndexBuffer);
      if (ib != nullptr) {
        uint32_t size = ib->format == 6 ? 4 : 2;
        const uint8_t* raw = Range(memory, uint64_t(ib->data) + uint64_t(draw.start) * size,
                                   uint64_t(draw.count) * size);
        if (uint64_t(draw.start + uint64_t(draw.count)) * size > ib->size) raw = nullptr;
        if (raw != nullptr) {
          d.indices.resize(draw.count);
          for (uint32_t i = 0; i < draw.count; ++i) {
            uint32_t v = size == 4 ? rex::load_be<uint32_t>(raw + 4 * i) : rex::load_be<uint16_t>(raw + 2 * i);
            d.indices[i] = uint32_t(int64_t(v) + draw.base);
          }
        }
        if (!d.indices.empty()) {
          auto [lo, hi] = std::minmax_element(d.indices.begin(), d.indices.end());
          first = *lo;
          last = uint64_t(*hi) + 1;
        }
      }
    }
    uint64_t begin = uint64_t(d.stream_offset) + first * d.stream_stride;
    uint64_t bytes = (last - first) * d.stream_stride;
    if (begin + bytes <= stream->size) ReadRange(memory, uint64_t(stream->data) + begin, bytes, d.vertex_bytes);
  }
}

std::vector<RecordedFrame> RecorderBackend::frames() const {
  std::lock_guard lock(mutex_);
  return {frames_.begin(), frames_.end()};
}

std::optional<RecordedFrame> RecorderBackend::last_frame() const {
  std::lock_guard lock(mutex_);
  if (frames_.empty()) return std::nullopt;
  return frames_.back();
}

RecordedFrame RecorderBackend::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace zt::console
