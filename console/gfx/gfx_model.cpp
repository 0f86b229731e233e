/*
 * Turns the console's device record and resource records into a command list for a back-end. Binds
 * are kept in the model, while render states, constants and fetch words stay in the device record;
 * EmitStateChanges compares both with what was last sent, so a draw, resolve or present appends
 * just the differences ahead of itself. A resource is known by address and generation, so a record
 * remade at an old address counts as new. Draws stamp the resources they read with the current
 * epoch, and a lock on a stamped one submits the list early. Texture binds wait in a per-thread
 * queue until that thread takes the lock.
 */
#include "console/gfx/gfx_model.h"

#include <array>
#include <bit>
#include <cstring>

#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"

namespace zt::console {

using namespace rex::graphics;

namespace {

// How many bytes must be committed before a record of this kind may be viewed. Kinds not named
// here are measured as the plain GfxResource header.
size_t RecordSize(uint32_t kind) {
  switch (kind) {
    case kResourceTexture: return sizeof(GfxTextureHeader);
    case kResourceSurface: return sizeof(GfxSurface);
    case kResourceDeclaration: return sizeof(GfxDeclaration);
    case kResourceVertexShader:
    case kResourcePixelShader: return sizeof(GfxShader);
    default: return sizeof(GfxResource);
  }
}

// A texture header decodes when its format is known and its size is sound.
bool TextureDecodes(const GfxTextureHeader& t) {
  return FindGfxFormat(t.format) != nullptr && t.width != 0 && t.height != 0 && t.depth != 0 && t.levels != 0;
}

// Texture binds queued by this thread for its next hold of the lock (the
// process has one model).
struct QueuedTextures {
  static constexpr uint32_t kCapacity = 64;
  uint32_t count = 0;
  std::array<std::pair<uint32_t, uint32_t>, kCapacity> binds;  // sampler, texture
};
thread_local QueuedTextures t_queued;

}  // namespace

GfxModel::GfxModel() : recorder_(std::make_shared<RecorderBackend>()) {}

// A function-local static: built on the first call, and C++ makes that construction happen once
// even if threads race to it.
GfxModel& gfx_model() {
  static GfxModel model;
  return model;
}

// A different back-end has seen none of the earlier binds, states or constants, so the next emit
// must send everything. The comparison has to come before the move; setting the same back-end
// again costs no resend.
void GfxModel::set_backend(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(mutex_);
  if (backend != backend_) resend_ = true;
  backend_ = std::move(backend);
}

// Clearing the table destroys the entries that bound_ points at, so both must go under the same
// lock. The generation and epoch counters keep running, so numbers handed out before the reset are
// not reused after it. The warn lock is taken inside the model lock; code holding the warn lock
// must therefore not take the model lock.
void GfxModel::Reset() {
  std::lock_guard lock(mutex_);
  t_queued.count = 0;
  resources_.clear();
  {
    std::lock_guard warn(warn_mutex_);
    warned_.clear();
  }
  device_ = 0;
  inline_region_ = inline_used_ = 0;
  inline_open_ = false;
  bound_ = {};
  sent_address_ = {};
  sent_generation_ = {};
  sent_stream_offset_ = sent_stream_stride_ = 0;
  sent_state_ = {};
  sent_texture_ = {};
  resend_ = false;
  list_ = CommandList{};
  filter_ = DrawFilter{};
  backend_.reset();
  recorder_->Reset();
}

// Adds an entry or reuses the one already at the address. The generation is new either way, so a
// slot still pointing at a reused entry is noticed as changed by the next EmitStateChanges, though
// its address is the same.
GfxModel::ResourceInfo& GfxModel::Introduce(uint32_t address, uint32_t kind, bool owned) {
  ResourceInfo& info = resources_[address];
  info.kind = kind;
  info.generation = next_generation_++;
  info.owned = owned;
  return info;
}

void GfxModel::Forget(uint32_t address) {
  auto it = resources_.find(address);
  if (it == resources_.end()) return;
  // Kept, not erased: bindings may still point at it.
  it->second.kind = 0;
  it->second.owned = false;
  // The new generation makes a slot still bound to this entry differ from what was sent, so it is
  // sent again.
  it->second.generation = next_generation_++;
}

// Gives the kind of a valid record whose bit is in `kinds`, or -1. It looks at console memory
// alone, not at the resource table. The order matters: the first word must be committed before it
// is read, the kind must be below 32 before it is used as a shift, and the whole record must be
// committed before a texture header is viewed.
int32_t GfxModel::DecodedKind(const rex::Memory& memory, uint32_t address, uint32_t kinds) {
  if (address == 0 || address % 4 != 0 || !memory.IsCommitted(address, 4)) return -1;
  uint32_t kind = memory.Read<uint32_t>(address);
  if (kind >= 32 || (kinds & (1u << kind)) == 0) return -1;
  if (!memory.IsCommitted(address, uint32_t(RecordSize(kind)))) return -1;
  if (kind == kResourceTexture && !TextureDecodes(*memory.View<GfxTextureHeader>(address))) return -1;
  if (memory.Read<uint32_t>(address + 4) == 0 && kind != kResourceTexture) return -1;  // released
  return int32_t(kind);
}

// Trusts the caller that the address holds a record of this kind; Find checks that first through
// DecodedKind. An entry of another kind is introduced afresh with a new generation, but keeps its
// owned mark.
GfxModel::ResourceInfo& GfxModel::Entry(uint32_t address, uint32_t kind) {
  auto it = resources_.find(address);
  if (it == resources_.end() || it->second.kind != kind) {
    // A header the game laid out itself (a bundle's texture): first seen now.
    bool owned = it != resources_.end() && it->second.owned;
    return Introduce(address, kind, owned);
  }
  return it->second;
}

GfxModel::ResourceInfo* GfxModel::Find(const rex::Memory& memory, uint32_t address, uint32_t kinds) {
  const int32_t kind = DecodedKind(memory, address, kinds);
  return kind < 0 ? nullptr : &Entry(address, uint32_t(kind));
}

// The address must already be checked as a texture, or be 0 to unbind, since ApplyQueuedTextures
// looks it up without decoding it. With 64 binds waiting, the 65th call first takes the lock,
// which empties the queue, and then lands in place 0.
void GfxModel::QueueTexture(uint32_t sampler, uint32_t address) {
  if (t_queued.count == QueuedTextures::kCapacity) {
    Hold hold(*this);  // applies the full queue
  }
  t_queued.binds[t_queued.count++] = {sampler, address};
}

void GfxModel::ApplyQueuedTextures() {
  // Each bind as it would have been made at its call: the entry looked up
  // (or introduced) and bound in the calls' order.
  for (uint32_t i = 0; i < t_queued.count; ++i) {
    const auto [sampler, address] = t_queued.binds[i];
    BindTexture(sampler, address, address != 0 ? &Entry(address, kResourceTexture) : nullptr);
  }
  t_queued.count = 0;
}

// Keyed by the call's name alone: a later failure of the same call is not logged, even for a
// different reason. It has its own mutex, so it does not need the model lock.
void GfxModel::WarnOnce(const char* call, const std::string& what) {
  std::lock_guard lock(warn_mutex_);
  if (warned_.insert(call).second) REX_CORE_WARN("[gfx] {}: {}; the call changes nothing", call, what);
}

// Needs no lock: the acquire load pairs with the release store in CreateDevice, so a thread that
// sees the address also sees the filled record. Null for an address other than the live device's
// or a record whose magic word has changed.
GfxDevice* GfxModel::Device(const rex::Memory& memory, uint32_t address) {
  if (address == 0 || address != device_.load(std::memory_order_acquire)) return nullptr;
  GfxDevice* d = memory.View<GfxDevice>(address);
  return d->magic == kDeviceMagic ? d : nullptr;
}

uint32_t GfxModel::CreateDevice(rex::Memory& memory, uint32_t /*width*/, uint32_t /*height*/) {
  if (const uint32_t live = device_.load(); live != 0) return live;  // one device per run; a second creation gives the same one
  uint32_t address = memory.heap().Allocate(sizeof(GfxDevice));
  if (address == 0) return 0;
  uint32_t region = memory.physical().Allocate(kInlineRegionSize);
  if (region == 0) {
    memory.heap().Free(address);
    return 0;
  }
  // Zeroed first, so that every state not set below starts at 0 and no constant or fetch word
  // starts dirty.
  memory.Fill(address, 0, sizeof(GfxDevice));
  GfxDevice* d = memory.View<GfxDevice>(address);
  d->magic = kDeviceMagic;
  d->renderState[kRsDepthEnable] = 1;
  d->renderState[kRsDepthWriteEnable] = 1;
  d->renderState[kRsDepthFunc] = 3;
  d->renderState[kRsAlphaFunc] = 7;
  d->renderState[kRsStencilFunc] = 7;
  d->renderState[kRsViewportEnable] = 1;
  d->renderState[kRsBlendControl] = 0x00010001;  // one, add, zero for colour and alpha
  device_.store(address, std::memory_order_release);
  inline_region_ = region;
  inline_used_ = 0;
  // The first draw sends every state word.
  for (uint32_t w = 0; w < kRenderStateWords; ++w) sent_state_[w] = ~d->renderState[w].raw();
  return address;
}

// A null entry is stored as address 0, so a slot never holds an address without its entry. Nothing
// is sent here; binding A, then B, then A again between two draws sends no command. Offset and
// stride count for the vertex stream alone.
void GfxModel::Bind(BindSlot slot, uint32_t address, ResourceInfo* info, uint32_t offset, uint32_t stride) {
  size_t i = size_t(slot);
  bound_.address[i] = info == nullptr ? 0 : address;
  bound_.info[i] = info;
  if (slot == BindSlot::kVertexStream) {
    bound_.stream_offset = offset;
    bound_.stream_stride = stride;
  }
}

void GfxModel::BindTexture(uint32_t sampler, uint32_t address, ResourceInfo* info) {
  bound_.texture[sampler] = info ? address : 0;
  bound_.texture_info[sampler] = info;
  // The textured mask lets the draw and emit loops visit just the samplers in use. A set bit
  // promises a non-null entry, which Draw dereferences unchecked, so the two must change together.
  // The sampler must be below 32.
  const uint32_t bit = 1u << sampler;
  bound_.textured = info ? bound_.textured | bit : bound_.textured & ~bit;
}

void GfxModel::EmitStateChanges(rex::Memory& memory, GfxDevice& device) {
  auto& cmds = list_.commands;
  if (resend_) {
    resend_ = false;
    // No real binding has this address, so even an empty slot differs and is sent, which clears
    // whatever a new back-end might hold there.
    sent_address_.fill(~0u);
    sent_generation_.fill(~0u);
    sent_texture_ = {};
    // The complement of a word differs from it in every bit, so each state word is found changed
    // by the comparison below.
    for (uint32_t w = 0; w < kRenderStateWords; ++w) sent_state_[w] = ~device.renderState[w].raw();
    device.vertexConstantDirty = ~uint64_t(0);
    device.pixelConstantDirty = ~uint64_t(0);
    device.fetchConstantDirty |= 0xFFFFFFFFu;
  }
  for (size_t i = 0; i < kBindSlotCount; ++i) {
    uint32_t address = bound_.address[i];
    uint32_t generation = bound_.info[i] == nullptr ? 0 : bound_.info[i]->generation;
    bool stream = BindSlot(i) == BindSlot::kVertexStream;
    bool changed = address != sent_address_[i] || generation != sent_generation_[i] ||
                   (stream && (bound_.stream_offset != sent_stream_offset_ ||
                               bound_.stream_stride != sent_stream_stride_));
    if (!changed) continue;
    sent_address_[i] = address;
    sent_generation_[i] = generation;
    BindCommand b{BindSlot(i), {address, generation}, 0, 0};
    if (stream) {
      b.offset = sent_stream_offset_ = bound_.stream_offset;
      b.stride = sent_stream_stride_ = bound_.stream_stride;
    }
    cmds.emplace_back(b);
  }
  // The words are compared as they lie in console memory; most draws
  // change none of them.
  static_assert(sizeof(sent_state_) == sizeof(device.renderState));
  if (std::memcmp(sent_state_.data(), device.renderState, sizeof(sent_state_)) != 0) {
    for (uint32_t w = 0; w < kRenderStateWords; ++w) {
      const uint32_t raw = device.renderState[w].raw();
      if (raw != sent_state_[w]) {
        sent_state_[w] = raw;
        cmds.emplace_back(RenderStateCommand{uint16_t(w), uint32_t(device.renderState[w])});
      }
    }
  }
  // Constants: one command per run of dirty blocks of four registers (the
  // mask's top bit is block 0).
  for (int stage = 0; stage < 2; ++stage) {
    const uint64_t dirty = stage == 0 ? device.vertexConstantDirty : device.pixelConstantDirty;
    for (uint64_t mask = dirty; mask != 0;) {
      const int first_block = std::countl_zero(mask);
      // Counts the run of set bits from the first dirty block. With blocks 1 and 2 dirty,
      // first_block is 1 and blocks is 2, giving registers 4 to 11 in one command; the mask then
      // loses its top three bits. A run reaching block 63 is ended by hand, because shifting a
      // 64-bit value by 64 is undefined.
      const int blocks = std::countl_one(mask << first_block);
      mask = first_block + blocks >= 64 ? 0 : mask & (~uint64_t(0) >> (first_block + blocks));
      uint32_t first = uint32_t(first_block) * 4;
      uint32_t count = uint32_t(blocks) * 4;
      // The command holds an index into the list's floats, not a pointer, because later runs grow
      // that vector and may move it. The values are copied now, so the game may overwrite its
      // registers before the list is submitted.
      ConstantsCommand c{uint8_t(stage), uint16_t(first), uint16_t(count), uint32_t(list_.floats.size())};
      const auto* regs = &device.constants[(stage == 0 ? 0 : kPixelConstantBase) + first];
      const size_t at = list_.floats.size();
      list_.floats.resize(at + count * 4);
      float* out = list_.floats.data() + at;
      for (uint32_t r = 0; r < count; ++r) {
        for (uint32_t k = 0; k < 4; ++k) out[4 * r + k] = regs[r][k];
      }
      cmds.emplace_back(c);
    }
    if (dirty == 0) continue;
    if (stage == 0) {
      device.vertexConstantDirty = 0;
    } else {
      device.pixelConstantDirty = 0;
    }
  }
  uint64_t fetch = device.fetchConstantDirty;
  for (uint32_t s = 0; s < kSamplers && fetch != 0; ++s) {
    // Sampler 0 is bit 31 and sampler 3 is bit 28, so the walk goes from the top bit of the low
    // word downwards.
    uint64_t bit = uint64_t(1) << (31 - s);
    if ((fetch & bit) == 0) continue;
    fetch &= ~bit;
    FetchCommand f;
    f.sampler = uint8_t(s);
    for (uint32_t w = 0; w < kFetchWords; ++w) f.words[w] = device.fetch[s].words[w];
    f.texture = Ref(bound_.texture[s], bound_.texture_info[s]);
    // Noted as sent so that the generation check below does not send the same sampler twice.
    sent_texture_[s] = f.texture;
    cmds.emplace_back(f);
  }
  device.fetchConstantDirty = 0;
  // A texture released and made again at its address since it was sent.
  for (uint32_t textured = bound_.textured; textured != 0; textured &= textured - 1) {
    const uint32_t s = uint32_t(std::countr_zero(textured));
    ResourceRef now = Ref(bound_.texture[s], bound_.texture_info[s]);
    if (now == sent_texture_[s]) continue;
    FetchCommand f;
    f.sampler = uint8_t(s);
    for (uint32_t w = 0; w < kFetchWords; ++w) f.words[w] = device.fetch[s].words[w];
    f.texture = sent_texture_[s] = now;
    cmds.emplace_back(f);
  }
  (void)memory;
}

// Runs at a frame's first draw, so the hiding rules and the dump stay the same for the whole
// frame. The pairs are rebuilt only when the controls' generation has moved; if the two key lists
// differ in length, the surplus keys are ignored. Hiding with no pairs counts as off, which spares
// each draw the key lookup.
void GfxModel::TakeDrawControls() {
  filter_.frame = list_.frame;
  const uint64_t generation = GraphicsControlsGeneration();
  if (generation != filter_.generation) {
    filter_.generation = generation;
    const GraphicsControlState controls = GraphicsControls();
    filter_.pairs.clear();
    for (size_t i = 0; i < controls.hidden_vertex_keys.size() && i < controls.hidden_pixel_keys.size(); ++i) {
      filter_.pairs.emplace_back(controls.hidden_vertex_keys[i], controls.hidden_pixel_keys[i]);
    }
    filter_.hide = controls.hidden_draws_active && !filter_.pairs.empty();
    filter_.watched_pixel_key = controls.constant_watch;
  }
  filter_.dumping = TakeDrawDumpRequest() != 0;
  filter_.dumped = filter_.dumped_hidden = 0;
}

// Joins the two halves of the key: high 0x12 and low 0x34 give 0x0000001200000034. A slot with no
// shader gives 0.
uint64_t GfxModel::BoundShaderKey(const rex::Memory& memory, BindSlot slot) const {
  const uint32_t address = bound_.address[size_t(slot)];
  if (address == 0 || bound_.info[size_t(slot)] == nullptr) return 0;
  const GfxShader* s = memory.View<GfxShader>(address);
  return (uint64_t(s->keyHigh) << 32) | s->keyLow;
}

// A 0 in a pair matches any shader of that stage: the pair {0, P} hides every draw using pixel key
// P, whatever its vertex shader.
bool GfxModel::IsHidden(uint64_t vertex_key, uint64_t pixel_key) const {
  for (const auto& [v, p] : filter_.pairs) {
    if ((v == 0 || v == vertex_key) && (p == 0 || p == pixel_key)) return true;
  }
  return false;
}

void GfxModel::Draw(rex::Memory& memory, GfxDevice& device, const DrawCommand& draw) {
  if (filter_.frame != list_.frame) TakeDrawControls();
  // A hidden draw still sends its state changes, so that the draws after it
  // see the same state on every back-end.
  EmitStateChanges(memory, device);
  if (filter_.hide || filter_.dumping) {
    const uint64_t vertex_key = BoundShaderKey(memory, BindSlot::kVertexShader);
    const uint64_t pixel_key = BoundShaderKey(memory, BindSlot::kPixelShader);
    const bool hidden = filter_.hide && IsHidden(vertex_key, pixel_key);
    if (filter_.dumping) {
      ++filter_.dumped;
      if (hidden) ++filter_.dumped_hidden;
      REX_CORE_INFO("[gfx] draw dump {}: {:016X}:{:016X} primitive {} count {}{}{}", filter_.dumped, vertex_key,
                    pixel_key, draw.primitive, draw.count, hidden ? " hidden" : "",
                    filter_.watched_pixel_key != 0 && pixel_key == filter_.watched_pixel_key ? " (watched)" : "");
    }
    if (hidden) return;
  }
  list_.commands.emplace_back(draw);
  // Every resource the draw reads waits for the hand-over before a lock.
  for (BindSlot slot : {BindSlot::kVertexStream, BindSlot::kIndexBuffer}) {
    if (ResourceInfo* info = bound_.info[size_t(slot)]) info->pending_epoch = epoch_;
  }
  for (uint32_t textured = bound_.textured; textured != 0; textured &= textured - 1) {
    bound_.texture_info[std::countr_zero(textured)]->pending_epoch = epoch_;
  }
}

// A resolve writes its texture when the list is submitted, so the target is stamped too; a lock
// before then must first hand the list over.
void GfxModel::Append(rex::Memory& memory, GfxDevice& device, Command command) {
  EmitStateChanges(memory, device);
  if (const auto* r = std::get_if<ResolveCommand>(&command)) {
    auto it = resources_.find(r->texture.address);
    if (it != resources_.end()) it->second.pending_epoch = epoch_;
  }
  list_.commands.push_back(std::move(command));
}

// Gives 0 when the bytes do not fit. Starts are kept 16 bytes apart: a request for 20 bytes moves
// the mark by 32. The mark is held at the region's size, since going past it would make the
// subtraction in the check wrap and let a later request through.
uint32_t GfxModel::InlineRoom(uint32_t bytes) {
  if (inline_region_ == 0 || bytes > kInlineRegionSize - inline_used_) return 0;
  uint32_t address = inline_region_ + inline_used_;
  inline_used_ += (bytes + 15) & ~15u;
  if (inline_used_ > kInlineRegionSize) inline_used_ = kInlineRegionSize;
  return address;
}

// Submits early only if a command in the current list uses the resource. Stamped in epoch 5 and
// not yet submitted, it forces a hand-over; afterwards the epoch is 6 and the same lock goes
// straight on.
void GfxModel::HandOverIfPending(const rex::Memory& memory, uint32_t address) {
  auto it = resources_.find(address);
  if (it != resources_.end() && it->second.pending_epoch == epoch_ && !list_.commands.empty()) {
    HandOver(memory, false);
  }
}

void GfxModel::HandOver(const rex::Memory& memory, bool end_of_frame) {
  backend().Submit(list_, memory, end_of_frame);
  list_.Clear();
  // Moving the epoch on retires every resource's stamp at once, without walking the table.
  ++epoch_;
}

void GfxModel::Present(rex::Memory& memory, GfxDevice& device, uint32_t texture) {
  EmitStateChanges(memory, device);
  // The filter's frame matches only if this frame had a draw, so a frame without one logs no dump
  // total.
  if (filter_.frame == list_.frame && filter_.dumping) {
    filter_.dumping = false;
    REX_CORE_INFO("[gfx] draw dump: {} draws in frame {}, {} hidden", filter_.dumped, list_.frame,
                  filter_.dumped_hidden);
  }
  ResourceInfo* info = Find(memory, texture, 1u << kResourceTexture);
  list_.commands.emplace_back(PresentCommand{Ref(texture, info)});
  HandOver(memory, true);
  ++list_.frame;
  // Rewound here and not in HandOver: an early submit leaves the frame running, and its inline
  // space is not reused until the present.
  inline_used_ = 0;  // the back-end has read the frame's inline vertices
  inline_open_ = false;
}

}  // namespace zt::console
