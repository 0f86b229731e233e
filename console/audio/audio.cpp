/*
 * Adapts the game's audio calls to the engine that platform().audio() holds. Most calls bind the
 * engine to the caller's memory, pass their arguments through Enter, which can record the call and
 * answer with a planted failure, and then return the engine's own result. The two calls that queue
 * buffers first turn a guest descriptor into a BufferInfo. The render hand-over, the details query
 * and the allocator's calls skip both binding and Enter.
 */
#include "console/audio/audio.h"

#include <bit>

#include "console/audio/engine.h"
#include "console/exports.h"
#include "console/platform.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {

rex::HookPoint g_audio_frame_hook("AudRenderFrameCallback");

namespace {

// Gives the engine ready for ctx's memory. The first call with a new memory starts it, so no
// caller depends on an earlier Start.
audio::Engine& Bound(rex::PPCContext& ctx) {
  audio::Engine& engine = platform().audio();
  engine.EnsureBound(ctx);
  return engine;
}

// Reads the descriptor words a caller wrote; false when they are not all there.
bool ReadWords(const rex::Memory& m, uint32_t address, uint32_t* words, uint32_t count) {
  // A bad address becomes a false answer here instead of an exception passing through guest code.
  // Words read before the failure are already stored, so a caller must not use the array after
  // false.
  try {
    for (uint32_t i = 0; i < count; ++i) words[i] = m.Read<uint32_t>(address + 4 * i);
    return true;
  } catch (const rex::GuestError&) {
    return false;
  }
}

}  // namespace

// A macro, because __func__ must name the entry point itself: that name is what the call log holds
// and what FailNext matches. It returns from the enclosing function on any non-zero answer.
#define ZT_AUDIO_ENTER(engine, ...)                                          \
  if (uint32_t failure = (engine).Enter(__func__, {__VA_ARGS__}); failure) { \
    return failure;                                                          \
  }

uint32_t AudEngineLock(rex::PPCContext& ctx, uint32_t mode) {
  // There is no Enter here, so the call log does not show this call and FailNext cannot fail it.
  audio::Engine& e = Bound(ctx);
  e.EngineLock(ctx, mode);
  return 0;
}

uint32_t AudListUpdateLocked(rex::PPCContext& ctx, uint32_t record) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, record);
  return e.ListUpdate(ctx, record);
}

uint32_t AudMasterCallLocked(rex::PPCContext& ctx, uint32_t record) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, record);
  return e.RegisterEffects(ctx, record);
}

uint32_t AudMasterCallLockedB(rex::PPCContext& ctx, uint32_t record) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, record);
  return e.UnregisterEffects(ctx, record);
}

uint32_t AudCreateVoiceLocked(rex::PPCContext& ctx, uint32_t record, uint32_t out) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, record, out);
  return e.CreateVoice(ctx, record, out);
}

uint32_t AudCreateEngineObjectLocked(rex::PPCContext& ctx, uint32_t description, uint32_t out) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, description, out);
  return e.CreateEngineObject(ctx, description, out);
}

uint32_t AudVoiceSubmitBufferLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t descriptor, uint32_t flags) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, descriptor, flags);
  // The game writes seven words; the eighth is never read.
  uint32_t w[7];
  // The seventh word is not used below, but it must be readable: a descriptor cut off before it is
  // refused.
  if (!ReadWords(*ctx.memory, descriptor, w, 7)) return audio::kInvalidArg;
  audio::BufferInfo b;
  b.data = w[0];
  b.bytes = w[1];
  int32_t loops = static_cast<int32_t>(w[2]);
  // Both forms of the special count become -1: 255 and 0xFFFFFFFF give -1, while 3 stays 3.
  b.loops = (loops == 255 || loops < 0) ? -1 : loops;
  b.loop_begin = w[3];
  b.loop_end = w[4];
  b.play_begin = w[5];
  return e.SubmitBuffer(ctx, voice, b, __func__);
}

uint32_t AudVoiceMethod7LockedB(rex::PPCContext& ctx, uint32_t voice, uint32_t descriptor, uint32_t flags) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, descriptor, flags);
  uint32_t w[5];
  if (!ReadWords(*ctx.memory, descriptor, w, 5)) return audio::kInvalidArg;
  audio::BufferInfo b;
  b.data = w[0];
  b.bytes = w[1];
  // Any non-zero count gives -1, so 1 acts like 0xFFFFFFFF.
  b.loops = w[2] != 0 ? -1 : 0;
  // Byte positions; the engine turns them into frames of its voice.
  b.loop_begin = w[3];
  // The descriptor gives a length, the engine wants an end: start 400 and length 800 give
  // 400..1200, which is frames 100..300 for 16-bit stereo. A sum that wraps ends below its start,
  // and the engine then drops the loop.
  b.loop_end = w[3] + w[4];
  return e.SubmitBuffer(ctx, voice, b, __func__, true);
}

uint32_t AudVoiceStartLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t flags) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, flags);
  return e.Start(ctx, voice);
}

uint32_t AudVoiceMethod15Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t flags) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, flags);
  return e.Pause(ctx, voice, __func__);
}

uint32_t AudVoiceStopLocked(rex::PPCContext& ctx, uint32_t voice) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice);
  // The same engine operation as AudVoiceMethod15Locked; only the name passed along differs.
  return e.Pause(ctx, voice, __func__);
}

uint32_t AudObjectReleaseLocked(rex::PPCContext& ctx, uint32_t voice) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice);
  return e.Release(ctx, voice);
}

uint32_t AudVoiceGetStateLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t record) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, record);
  return e.GetState(ctx, voice, record);
}

uint32_t AudVoiceQueryLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t record) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, record);
  return e.Query(ctx, voice, record);
}

uint32_t AudVoiceSetVolumeLocked(rex::PPCContext& ctx, uint32_t voice, float volume) {
  audio::Engine& e = Bound(ctx);
  // Enter records integers, so the float's bits are passed: 1.0 is logged as 0x3F800000. A plain
  // conversion would log 0.5 as 0.
  ZT_AUDIO_ENTER(e, voice, std::bit_cast<uint32_t>(volume));
  return e.SetVolume(ctx, voice, volume);
}

uint32_t AudVoiceSetFrequencyRatioLocked(rex::PPCContext& ctx, uint32_t voice, float value) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, std::bit_cast<uint32_t>(value));
  return e.SetPitch(ctx, voice, value);
}

uint32_t AudVoiceMethod6Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t enabled) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, position, enabled);
  return e.SetEffectEnabled(ctx, voice, position, enabled);
}

uint32_t AudVoiceMethod8Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t id,
                               uint32_t count, uint32_t values) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, position, id, count, values);
  return e.SetEffectParameters(ctx, voice, position, id, count, values);
}

uint32_t AudVoiceMethod7Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t id,
                               uint32_t count, uint32_t values) {
  audio::Engine& e = Bound(ctx);
  ZT_AUDIO_ENTER(e, voice, position, id, count, values);
  return 0;
}

uint32_t AudGetVoiceDetails(rex::PPCContext& ctx, uint32_t what, uint32_t out) {
  // Effects call this on the render thread: no log, no lock.
  return platform().audio().GetDetails(ctx, what, out);
}

uint32_t AudRenderFrameCallback(rex::PPCContext& ctx, uint32_t, uint32_t frame) {
  // Hooks expect the frame in r4; the caller's value is put back afterwards so that its register
  // survives the call.
  uint64_t saved = ctx.r[4];
  ctx.r[4] = frame;
  g_audio_frame_hook.Run(ctx);
  ctx.r[4] = saved;
  // Comes after the hook so that the output receives the changed samples. With no output the frame
  // is dropped and the answer is still 0.
  if (rex::audio::Output* output = platform().audio().output()) output->SubmitFrame(*ctx.memory, frame);
  return 0;
}

uint32_t AudAllocatorAllocate(rex::PPCContext& ctx, uint32_t allocator, uint32_t size) {
  return platform().audio().Allocate(ctx, allocator, size);
}

// Engine::Start puts this function in the seven allocator table slots other than 5, so a guest
// call through one of them finds a function.
uint32_t AudAllocatorNothing(rex::PPCContext&) { return 0; }

}  // namespace zt::console
