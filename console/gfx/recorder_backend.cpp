/*
 * Records submitted command lists as compact captures and expands them into full frames on
 * request. Submit appends each list to the current capture, folds state commands into a running
 * state and, at each draw, copies the console memory the draw reads, since the game may overwrite
 * it afterwards. A finished frame joins a bounded queue, and the next one starts from the state
 * and constants left behind. Rebuild replays a capture's commands from its start state through the
 * same Step, so captures need to store per draw only what the commands lack. One mutex covers
 * submission and reading.
 */
#include "console/gfx/recorder_backend.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <variant>

#include "runtime/rex/memory/memory.h"

namespace zt::console {
namespace {

using namespace rex::graphics;

// The register file holds two stages of 256 four-float registers back to back: stage 1, register 3
// starts at float 1024 + 12 = 1036.
constexpr size_t kStageFloats = 256 * 4;

// The bytes [address, address + size) when they are committed console
// memory; else null (a record that does not decode gives nothing).
const uint8_t* Range(const rex::Memory& memory, uint64_t address, uint64_t size) {
  // The sum is taken in 64 bits, so a range running past 4 GiB is refused rather than wrapping,
  // and the casts to 32 bits come only after that test. An empty range also gives null.
  if (size == 0 || address + size > 0x100000000ull || size > (64u << 20) ||
      !memory.IsCommitted(uint32_t(address), uint32_t(size))) {
    return nullptr;
  }
  return memory.Translate(uint32_t(address), uint32_t(size));
}

template <typename T>
const T* Record(const rex::Memory& memory, uint32_t address, uint32_t kind) {
  // The whole record must be committed before its kind is read; a record of another kind gives
  // null, like an unreadable one.
  if (address == 0 || address % 4 != 0 || !memory.IsCommitted(address, sizeof(T))) return nullptr;
  const T* r = memory.View<T>(address);
  return r->kind == kind ? r : nullptr;
}

uint64_t ShaderKey(const rex::Memory& memory, ResourceRef ref, uint32_t kind) {
  const GfxShader* s = Record<GfxShader>(memory, ref.address, kind);
  return s == nullptr ? 0 : (uint64_t(s->keyHigh) << 32) | s->keyLow;
}

// The lowest and highest of `count` big-endian indices, each plus `base`.
template <typename T>
std::pair<uint32_t, uint32_t> IndexBounds(const uint8_t* raw, uint32_t count, int32_t base) {
  // With a count of 0 this would return {~0, 0}; CaptureDraw never gets that far, because Range
  // refuses an empty range. The base is added modulo 2^32, so a negative one works: index 10 with
  // base -4 gives 6.
  uint32_t lo = ~0u, hi = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = uint32_t(rex::load_be<T>(raw + sizeof(T) * i)) + uint32_t(base);
    lo = std::min(lo, index);
    hi = std::max(hi, index);
  }
  return {lo, hi};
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
  // Searches backwards from the writes made before this draw, so the latest one wins and later
  // writes in the frame are not seen. A register not yet written in the frame falls back to its
  // value at the frame's start. The stage must be 0 or 1, as it is used unchecked in the offset.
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

// The running state and the new capture's start state are both default here, and the constants
// match too; Rebuild depends on that agreement.
void RecorderBackend::Reset() {
  std::lock_guard lock(mutex_);
  frames_.clear();
  state_ = {};
  constants_.assign(2 * kStageFloats, 0.0f);
  current_ = Capture{};
  current_.frame.start_constants = constants_;
}

// Applies one state command and ignores other kinds. Submit and Rebuild both go through here, so a
// replay reaches each draw with the state it was captured under. Words and samplers out of range
// are dropped.
void RecorderBackend::Step(State& state, const Command& command) {
  if (const auto* c = std::get_if<RenderStateCommand>(&command)) {
    if (c->word < kRenderStateWords) state.render_state[c->word] = c->value;
  } else if (const auto* f = std::get_if<FetchCommand>(&command)) {
    if (f->sampler < kSamplers) {
      state.fetch[f->sampler] = *f;
      const uint32_t bit = 1u << f->sampler;
      // A fetch with texture address 0 clears the sampler's bit; sampler 3 with a texture sets
      // 0x8. These bits decide how many headers a draw owns.
      state.textured = f->texture.address != 0 ? state.textured | bit : state.textured & ~bit;
    }
  } else if (const auto* b = std::get_if<BindCommand>(&command)) {
    state.bound[size_t(b->slot)] = b->resource;
    if (b->slot == BindSlot::kVertexStream) {
      state.stream_offset = b->offset;
      state.stream_stride = b->stride;
    }
  }
}

void RecorderBackend::Submit(const CommandList& list, const rex::Memory& memory, bool end_of_frame) {
  std::lock_guard lock(mutex_);
  RecordedFrame& frame = current_.frame;
  frame.frame = list.frame;
  ++frame.handovers;
  // A frame may arrive in several hand-overs, so this list's offsets must be shifted by what the
  // frame already holds.
  const size_t float_base = frame.floats.size();
  frame.floats.insert(frame.floats.end(), list.floats.begin(), list.floats.end());
  const size_t command_base = frame.commands.size();
  frame.commands.insert(frame.commands.end(), list.commands.begin(), list.commands.end());
  // Console memory may change once this returns: nothing copied before
  // serves a later hand-over.
  copied_vertices_ = copied_indices_ = CopiedRange{};
  for (size_t i = command_base; i < frame.commands.size(); ++i) {
    Command& command = frame.commands[i];
    if (auto* c = std::get_if<ConstantsCommand>(&command)) {
      // The register file the next frame starts from.
      if (c->stage <= 1 && c->first < 256) {
        // A write past the last register is cut: first 250 with count 10 stores only 250 to 255.
        // The copy reads the list's own floats, so it must happen before the offset is rebased
        // below.
        const uint32_t count = std::min<uint32_t>(c->count, 256 - c->first);
        std::copy_n(list.floats.begin() + c->offset, 4 * count,
                    constants_.begin() + c->stage * kStageFloats + c->first * 4);
      }
      // The kept constants point into the frame's floats, not the list's.
      c->offset += uint32_t(float_base);
    } else if (const auto* d = std::get_if<DrawCommand>(&command)) {
      CaptureDraw(*d, memory);
    } else if (const auto* c = std::get_if<ClearCommand>(&command)) {
      frame.clears.push_back(*c);
    } else if (const auto* c = std::get_if<ResolveCommand>(&command)) {
      frame.resolves.push_back(*c);
    } else if (const auto* c = std::get_if<PresentCommand>(&command)) {
      frame.present = *c;
    } else {
      Step(state_, command);
    }
  }
  if (end_of_frame) {
    // The oldest frame kept gives its storage to the next one.
    Capture next;
    if (frames_.size() == kKeptFrames) {
      Recycle(frames_.front(), next);
      frames_.pop_front();
    }
    frames_.push_back(std::move(current_));
    current_ = std::move(next);
    current_.frame.frame = list.frame + 1;
    // Constants and state as they stand after this frame's last command become the next frame's
    // start, so each capture can be rebuilt without the ones before it.
    current_.frame.start_constants = constants_;
    current_.start = state_;
  }
}

void RecorderBackend::Recycle(Capture& old, Capture& next) {
  // A store past this is given back: one frame of large draws does not
  // leave large buffers behind in every frame that takes its place.
  constexpr size_t kKeptBytes = 16u << 20;
  // Clearing first keeps the capacity, so the move hands over empty but allocated storage.
  auto take = [](auto& from, auto& to) {
    from.clear();
    to = std::move(from);
  };
  RecordedFrame& f = old.frame;
  take(f.clears, next.frame.clears);
  take(f.resolves, next.frame.resolves);
  take(f.commands, next.frame.commands);
  take(f.floats, next.frame.floats);
  take(f.start_constants, next.frame.start_constants);
  take(old.draws, next.draws);
  take(old.headers, next.headers);
  for (auto* bytes : {&old.vertex_bytes, &old.index_bytes}) {
    if (bytes->capacity() > kKeptBytes) std::vector<uint8_t>().swap(*bytes);
  }
  take(old.vertex_bytes, next.vertex_bytes);
  take(old.index_bytes, next.index_bytes);
}

// Returns the offset and size of the range within `bytes`, or {0, 0} when it cannot be read.
// Offsets are kept instead of pointers because the vector reallocates as it grows.
std::pair<size_t, size_t> RecorderBackend::Keep(const rex::Memory& memory, uint64_t address, uint64_t size,
                                                std::vector<uint8_t>& bytes, CopiedRange& copied) {
  const uint8_t* from = Range(memory, address, size);
  if (from == nullptr) return {0, 0};
  const uint64_t end = address + size;
  // The range copied last is always the tail of `bytes`, so it can be extended in place. With 1000
  // to 1400 stored at offset 0, a request for 1200 to 1600 appends 200 bytes and returns {200,
  // 400}.
  if (copied.end > copied.begin && address >= copied.begin && address <= copied.end) {
    // Inside the range copied last, or running on past its end: only the
    // bytes past it are copied.
    if (end > copied.end) {
      bytes.insert(bytes.end(), from + (copied.end - address), from + size);
      copied.end = end;
    }
    return {copied.at + size_t(address - copied.begin), size_t(size)};
  }
  // A range starting before the last one, or beyond its end, gets a fresh copy, even if the two
  // overlap.
  copied = {address, end, bytes.size()};
  bytes.insert(bytes.end(), from, from + size);
  return {copied.at, size_t(size)};
}

void RecorderBackend::CaptureDraw(const DrawCommand& draw, const rex::Memory& memory) {
  // The entry is added before any early return, because Rebuild pairs the nth draw command with
  // the nth capture.
  DrawCapture& c = current_.draws.emplace_back();
  const State& s = state_;
  c.vertex_shader_key = ShaderKey(memory, s.bound[size_t(BindSlot::kVertexShader)], kResourceVertexShader);
  c.pixel_shader_key = ShaderKey(memory, s.bound[size_t(BindSlot::kPixelShader)], kResourcePixelShader);
  // The textured samplers' headers, shared with the draw before when they
  // are the same.
  scratch_headers_.clear();
  // Each step drops the lowest set bit, so 0b1010 visits sampler 1, then 3. Rebuild walks the bits
  // in the same order to match headers to samplers.
  for (uint32_t textured = s.textured; textured != 0; textured &= textured - 1) {
    // A header is added even when the texture record does not decode, leaving it at its defaults,
    // so that the count still equals the number of set bits.
    TextureHeader& h = scratch_headers_.emplace_back();
    const uint32_t address = s.fetch[std::countr_zero(textured)].texture.address;
    if (const auto* t = Record<GfxTextureHeader>(memory, address, kResourceTexture)) {
      h = {t->format, t->width, t->height, t->depth, t->dimension};
    }
  }
  std::vector<TextureHeader>& headers = current_.headers;
  const size_t n = scratch_headers_.size();
  // Only the tail of the stored headers is compared. With no textured samplers the empty range
  // matches and nothing is stored.
  if (n <= headers.size() && std::equal(scratch_headers_.begin(), scratch_headers_.end(), headers.end() - ptrdiff_t(n))) {
    c.headers = headers.size() - n;
  } else {
    c.headers = headers.size();
    headers.insert(headers.end(), scratch_headers_.begin(), scratch_headers_.end());
  }
  if (draw.kind == DrawKind::kInline) {
    std::tie(c.vertex_at, c.vertex_size) = Keep(memory, draw.inline_address, uint64_t(draw.count) * draw.inline_stride,
                                                current_.vertex_bytes, copied_vertices_);
    return;
  }
  const auto* stream = Record<GfxResource>(memory, s.bound[size_t(BindSlot::kVertexStream)].address, kResourceBuffer);
  if (stream == nullptr) return;
  uint64_t first = draw.start;
  uint64_t last = uint64_t(draw.start) + draw.count;  // one past
  if (draw.kind == DrawKind::kIndexed) {
    // An index buffer that cannot be read leaves an empty vertex range, for which Keep returns no
    // bytes.
    first = last = 0;
    const auto* ib = Record<GfxResource>(memory, s.bound[size_t(BindSlot::kIndexBuffer)].address, kResourceIndexBuffer);
    if (ib != nullptr) {
      const uint32_t size = ib->format == 6 ? 4 : 2;
      const uint64_t address = uint64_t(ib->data) + uint64_t(draw.start) * size;
      const uint8_t* raw = Range(memory, address, uint64_t(draw.count) * size);
      // Committed memory is not enough: the indices must also lie within the buffer's own size.
      if (uint64_t(draw.start + uint64_t(draw.count)) * size > ib->size) raw = nullptr;
      if (raw != nullptr) {
        const auto [lo, hi] = size == 4 ? IndexBounds<uint32_t>(raw, draw.count, draw.base)
                                        : IndexBounds<uint16_t>(raw, draw.count, draw.base);
        std::tie(c.index_at, std::ignore) =
            Keep(memory, address, uint64_t(draw.count) * size, current_.index_bytes, copied_indices_);
        c.index_count = draw.count;
        c.index_size = uint8_t(size);
        first = lo;
        last = uint64_t(hi) + 1;
      }
    }
  }
  // Only the span from the lowest to the highest index is kept. Indices 5 to 8 with stride 32 and
  // stream offset 64 give begin 224 and 128 bytes, so the first kept vertex is number 5, not 0.
  const uint64_t begin = uint64_t(s.stream_offset) + first * s.stream_stride;
  const uint64_t bytes = (last - first) * s.stream_stride;
  if (begin + bytes <= stream->size) {
    std::tie(c.vertex_at, c.vertex_size) =
        Keep(memory, uint64_t(stream->data) + begin, bytes, current_.vertex_bytes, copied_vertices_);
  }
}

// Works on copies of the frame and start state, leaving the capture as it was, so the same frame
// can be rebuilt again.
RecordedFrame RecorderBackend::Rebuild(const Capture& capture) {
  RecordedFrame f = capture.frame;
  State s = capture.start;
  f.draws.reserve(capture.draws.size());
  size_t next = 0;
  for (const Command& command : f.commands) {
    if (const auto* c = std::get_if<ConstantsCommand>(&command)) {
      for (uint32_t r = 0; r < c->count; ++r) {
        const uint32_t reg = c->first + r;
        // Drops the same out-of-range registers and stages that Submit keeps out of the register
        // file.
        if (reg >= 256 || c->stage > 1) break;
        RecordedFrame::ConstantWrite& w = f.writes.emplace_back(RecordedFrame::ConstantWrite{c->stage, uint16_t(reg), {}});
        std::copy_n(f.floats.begin() + c->offset + 4 * r, 4, w.value.begin());
      }
    } else if (const auto* draw = std::get_if<DrawCommand>(&command)) {
      const DrawCapture& c = capture.draws.at(next++);
      RecordedDraw& d = f.draws.emplace_back();
      d.draw = *draw;
      d.bound = s.bound;
      d.stream_offset = s.stream_offset;
      d.stream_stride = s.stream_stride;
      d.render_state = s.render_state;
      // Marks how many writes precede this draw; Constant looks no further than that.
      d.constant_writes = f.writes.size();
      d.vertex_shader_key = c.vertex_shader_key;
      d.pixel_shader_key = c.pixel_shader_key;
      size_t header = c.headers;
      for (uint32_t textured = s.textured; textured != 0; textured &= textured - 1) {
        const uint32_t sampler = uint32_t(std::countr_zero(textured));
        const TextureHeader& h = capture.headers.at(header++);
        RecordedSampler& r = d.samplers.emplace_back();
        r.sampler = sampler;
        r.texture = s.fetch[sampler].texture;
        r.fetch = s.fetch[sampler].words;
        r.format = h.format;
        r.width = h.width;
        r.height = h.height;
        r.depth = h.depth;
        r.dimension = h.dimension;
      }
      const uint8_t* vertices = capture.vertex_bytes.data() + c.vertex_at;
      d.vertex_bytes.assign(vertices, vertices + c.vertex_size);
      const uint8_t* raw = capture.index_bytes.data() + c.index_at;
      d.indices.resize(c.index_count);
      for (size_t i = 0; i < c.index_count; ++i) {
        const uint32_t v = c.index_size == 4 ? rex::load_be<uint32_t>(raw + 4 * i) : rex::load_be<uint16_t>(raw + 2 * i);
        // The base is already added here, as it was for the vertex bounds, so these indices count
        // from the stream's start while the vertex bytes begin at the lowest of them.
        d.indices[i] = uint32_t(int64_t(v) + draw->base);
      }
    } else {
      Step(s, command);
    }
  }
  return f;
}

// Oldest frame first. Rebuilding happens under the lock, so a Submit waits until all the copies
// are made.
std::vector<RecordedFrame> RecorderBackend::frames() const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedFrame> out;
  out.reserve(frames_.size());
  for (const Capture& capture : frames_) out.push_back(Rebuild(capture));
  return out;
}

std::optional<RecordedFrame> RecorderBackend::last_frame() const {
  std::lock_guard lock(mutex_);
  if (frames_.empty()) return std::nullopt;
  return Rebuild(frames_.back());
}

// The unfinished frame, holding only the commands handed over so far.
RecordedFrame RecorderBackend::current() const {
  std::lock_guard lock(mutex_);
  return Rebuild(current_);
}

}  // namespace zt::console
