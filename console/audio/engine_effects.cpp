// Effect chains: an instance per chain entry made through its registered
// type, the parameters and enable bits the game sets, the engine spin lock
// and the instances' allocator, and running a chain over a step.
#include <algorithm>

#include "console/audio/engine.h"
#include "console/audio/engine_internal.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::console::audio {
namespace {

// Turns a chain description in console memory into live effect instances and runs them over each
// rendered step. Registration fills a table of types by id; building a voice's chain looks ids up
// there, asks each type for its memory need and carves one block that the instances then allocate
// from, so types must be registered before a voice that names them is built. Afterwards the game
// side changes parameters and enable bits, while the render side passes audio through the block's
// sample area under the spin lock. An effect that faults stays in its chain but is skipped.
uint32_t Align16(uint32_t v) { return (v + 15u) & ~15u; }

}  // namespace

// Works in three passes: read the entries, sum the memory the types ask for, then allocate the
// block and create the instances. The total must be known before the first create call, because
// the instances draw on the block while they are being created.
void Engine::BuildChain(rex::PPCContext& ctx, Voice& voice, uint32_t chain_header) {
  rex::Memory& m = *memory_;
  struct Entry {
    uint8_t id;
    uint32_t word;
  };
  std::vector<Entry> entries;
  try {
    // The header holds a count byte and, at +4, the address of a table of pointers; each points to
    // an entry with the type id in its first byte and a word at +4.
    if (chain_header != 0) {
      uint32_t count = m.Read<uint8_t>(chain_header);
      if (count > kMaxChainLength) {
        REX_CORE_WARN("[audio] an effect chain of {} entries: the first {} are used", count, kMaxChainLength);
        count = kMaxChainLength;
      }
      uint32_t table = count ? m.Read<uint32_t>(chain_header + 4) : 0;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = m.Read<uint32_t>(table + 4 * i);
        entries.push_back({m.Read<uint8_t>(entry), m.Read<uint32_t>(entry + 4)});
      }
    }
  } catch (const rex::GuestError& e) {
    REX_CORE_WARN("[audio] unreadable effect chain at {:08X}: none ({})", chain_header, e.what());
    entries.clear();
  }

  // Each registered type says how much memory one instance needs.
  std::vector<uint32_t> sizes(entries.size(), 0);
  uint32_t arena = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const EffectType& type = types_[entries[i].id];
    if (entries[i].id == 0 || type.create == 0) continue;
    try {
      // The size comes back through a word on the console stack. It is zeroed first, so a type
      // without a query function counts as needing nothing.
      rex::StackScope word(ctx, 16);
      m.Write<uint32_t>(word.address(), 0);
      if (type.query != 0) rex::Call(ctx, type.query, 0u, word.address());
      sizes[i] = std::min<uint32_t>(m.Read<uint32_t>(word.address()), 64u << 20);
      // Rounded per instance exactly as Allocate rounds, so the arena covers one allocation of the
      // stated size each: 20 and 40 bytes take 32 + 48 = 80.
      arena += Align16(sizes[i]);
    } catch (const rex::GuestError& e) {
      REX_CORE_ERROR("[audio] effect type {}: query failed ({})", entries[i].id, e.what());
      // Id 0 means no type, so the creation pass makes no instance here but still keeps the
      // entry's place in the chain.
      entries[i].id = 0;
    }
  }

  // One block per voice: the allocator record, the info and out words, the
  // processing record, copies of the chain entries, the processed audio and
  // the instances' memory.
  const uint32_t entries_at = 48;
  // With three entries the copies end at 48 + 24 = 72, so the audio starts at 80; six channels of
  // 256 four-byte samples take 6144 bytes, and the arena starts at 6224.
  const uint32_t data_at = Align16(entries_at + 8 * static_cast<uint32_t>(entries.size()));
  const uint32_t arena_at = data_at + kMaxChannels * kStepFrames * 4;
  voice.block = m.heap().Allocate(arena_at + arena);
  // The chain stays empty here, so the voice plays without effects.
  if (voice.block == 0) {
    REX_CORE_ERROR("[audio] no memory for a voice's effects ({} bytes)", arena_at + arena);
    entries.clear();
    return;
  }
  m.Fill(voice.block, 0, arena_at + arena);
  voice.allocator = voice.block;
  m.Write<uint32_t>(voice.allocator, allocator_table_);
  // The allocator record is the class table, the next free address at +4 and the arena's end at
  // +8; Allocate advances the middle one.
  m.Write<uint32_t>(voice.allocator + 4, voice.block + arena_at);
  m.Write<uint32_t>(voice.allocator + 8, voice.block + arena_at + arena);
  voice.processing_record = voice.block + 32;
  voice.processing_data = voice.block + data_at;
  // The channel count sits in the upper half of the word: stereo gives 0x00020000.
  m.Write<uint32_t>(voice.processing_record, std::min(voice.channels, kMaxChannels) << 16);
  m.Write<uint32_t>(voice.processing_record + 4, kMixRate);
  m.Write<uint32_t>(voice.processing_record + 8, voice.processing_data);

  for (size_t i = 0; i < entries.size(); ++i) {
    auto effect = std::make_unique<Effect>();
    effect->id = entries[i].id;
    uint32_t copy = voice.block + entries_at + 8 * static_cast<uint32_t>(i);
    m.Write<uint8_t>(copy, entries[i].id);
    m.Write<uint32_t>(copy + 4, entries[i].word);
    const EffectType& type = types_[entries[i].id];
    if (entries[i].id != 0 && type.create != 0) {
      try {
        // Cleared before every creation, so a type that writes no address is not taken to have
        // returned the previous entry's instance.
        m.Write<uint32_t>(voice.block + 20, 0);
        rex::Call(ctx, type.create, copy, voice.allocator, voice.block + 20);
        effect->instance = m.Read<uint32_t>(voice.block + 20);
        if (effect->instance != 0) rex::CallVirtual(ctx, effect->instance, effect_slot::kGetInfo, voice.block + 16);
      } catch (const rex::GuestError& e) {
        REX_CORE_ERROR("[audio] effect type {}: creating an instance failed ({})", entries[i].id, e.what());
        effect->faulted = true;
      }
    }
    // Pushed even without an instance, so the positions the game passes later still match its own
    // chain entries.
    voice.chain.push_back(std::move(effect));
  }
}

uint32_t Engine::SetEffectEnabled(rex::PPCContext&, uint32_t handle, uint32_t position, uint32_t enabled) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  if (position >= voice->chain.size()) return kInvalidArg;
  // Stored for an entry without an instance or a faulted one too, where it has no effect. RunChain
  // picks up the new value without a command through the ring.
  voice->chain[position]->enabled.store(enabled != 0, std::memory_order_release);
  return kOk;
}

uint32_t Engine::SetEffectParameters(rex::PPCContext& ctx, uint32_t handle, uint32_t position, uint32_t id,
                                     uint32_t count, uint32_t values) {
  std::lock_guard lock(cs_);
  auto voice = Find(handle);
  if (!voice) return kFail;
  if (position >= voice->chain.size()) return kInvalidArg;
  Effect& effect = *voice->chain[position];
  // A missing or faulted effect accepts parameters silently; only a bad handle or position is an
  // error.
  if (effect.instance == 0 || effect.faulted.load()) return kOk;
  // The instance takes the engine spin lock itself.
  for (uint32_t i = 0; i < std::min<uint32_t>(count, kMaxChainLength); ++i) {
    try {
      rex::CallVirtual(ctx, effect.instance, effect_slot::kSetParam, id + i, 0u, values + 8 * i);
    } catch (const rex::GuestError& e) {
      REX_CORE_ERROR("[audio] effect {} parameter {}: {}", effect.id, id + i, e.what());
      return kFail;
    }
  }
  return kOk;
}

uint32_t Engine::RegisterEffects(rex::PPCContext&, uint32_t record) {
  std::lock_guard lock(cs_);
  const rex::Memory& m = *memory_;
  try {
    uint32_t count = m.Read<uint8_t>(record);
    uint32_t entries = m.Read<uint32_t>(record + 4);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t entry = entries + 12 * i;
      // The search starts at 1 because 0 stands for no type, which leaves 255 ids. A slot is free
      // while its create address is 0.
      uint32_t id = 1;
      while (id < types_.size() && types_[id].create != 0) ++id;
      if (id == types_.size()) {
        REX_CORE_ERROR("[audio] no effect type id left");
        return kFail;
      }
      types_[id] = {m.Read<uint32_t>(entry + 4), m.Read<uint32_t>(entry + 8)};
      if (types_[id].create == 0) types_[id].create = 0xFFFFFFFF;  // registered, but creates nothing
      // The id goes back into the game's 12-byte entry, where UnregisterEffects later reads it to
      // find the slot.
      m.Write<uint8_t>(entry, static_cast<uint8_t>(id));
    }
  } catch (const rex::GuestError& e) {
    REX_CORE_ERROR("[audio] effect registration at {:08X} unreadable: {}", record, e.what());
    return kInvalidArg;
  }
  return kOk;
}

uint32_t Engine::UnregisterEffects(rex::PPCContext&, uint32_t record) {
  std::lock_guard lock(cs_);
  const rex::Memory& m = *memory_;
  try {
    uint32_t count = m.Read<uint8_t>(record);
    uint32_t entries = m.Read<uint32_t>(record + 4);
    for (uint32_t i = 0; i < count; ++i) types_[m.Read<uint8_t>(entries + 12 * i)] = {};
  } catch (const rex::GuestError&) {
    return kInvalidArg;
  }
  return kOk;
}

void Engine::EngineLock(rex::PPCContext&, uint32_t mode) {
  const uint32_t self = rex::kernel::CurrentThreadId();
  if (mode == kEngineLockAcquire) {
    // Relaxed order is enough, since only this thread ever stores its own id here.
    if (spin_owner_.load(std::memory_order_relaxed) == self) {
      ++spin_depth_;
      return;
    }
    uint32_t expected = 0;
    bool counted = false;
    while (!spin_owner_.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
      if (!counted && expected != 0) {
        lock_waits_.fetch_add(1, std::memory_order_release);
        counted = true;
      }
      // A failed exchange puts the owner's id in expected; without the reset the next try would
      // match that owner and take the lock from it.
      expected = 0;
      std::this_thread::yield();
    }
    spin_depth_ = 1;
  } else if (mode == kEngineLockRelease) {
    if (spin_owner_.load(std::memory_order_relaxed) != self) return;
    // The depth is plain data guarded by the lock itself, so it must reach 0 before the release
    // store lets another thread in.
    if (--spin_depth_ == 0) spin_owner_.store(0, std::memory_order_release);
  }
}

uint32_t Engine::Allocate(rex::PPCContext&, uint32_t allocator, uint32_t size) {
  const rex::Memory& m = *memory_;
  try {
    uint32_t next = m.Read<uint32_t>(allocator + 4);
    uint32_t end = m.Read<uint32_t>(allocator + 8);
    uint32_t need = Align16(size);
    // The first test catches rounding that wraps: 0xFFFFFFF8 becomes 0. The cursor only moves
    // forward, so nothing is handed out twice.
    if (need < size || need > end - next) return 0;
    m.Write<uint32_t>(allocator + 4, next + need);
    return next;
  } catch (const rex::GuestError&) {
    return 0;
  }
}

void Engine::RunChain(rex::PPCContext& ctx, Voice& v, float (*io)[kStepFrames], uint32_t channels) {
  bool any = false;
  for (auto& e : v.chain) any |= e->instance != 0 && e->enabled.load(std::memory_order_acquire) && !e->faulted;
  // With nothing to run, the samples are left untouched and neither converted nor locked for.
  if (!any || v.processing_data == 0) return;
  rex::Memory& m = *memory_;
  uint8_t* data = m.Translate(v.processing_data, channels * kStepFrames * 4);
  // Channels lie one after another as big-endian floats: channel 1, frame 3 is at 4 * (256 + 3) =
  // 1036.
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t j = 0; j < kStepFrames; ++j) rex::store_be<float>(data + 4 * (c * kStepFrames + j), io[c][j]);
  }
  EngineLock(ctx, kEngineLockAcquire);
  for (auto& e : v.chain) {
    if (e->instance == 0 || !e->enabled.load(std::memory_order_acquire) || e->faulted.load()) continue;
    try {
      rex::CallVirtual(ctx, e->instance, effect_slot::kProcess, v.processing_record);
    } catch (const rex::GuestError& error) {
      // Catching inside the loop lets the remaining effects run and the lock be released; they
      // continue from whatever the faulting effect left in the buffer.
      e->faulted.store(true);
      REX_CORE_ERROR("[audio] effect {} at {:08X} faulted and is switched off on its voice: {}", e->id,
                     e->instance, error.what());
    }
  }
  EngineLock(ctx, kEngineLockRelease);
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t j = 0; j < kStepFrames; ++j) io[c][j] = rex::load_be<float>(data + 4 * (c * kStepFrames + j));
  }
}

}  // namespace zt::console::audio
