#pragma once
// The console audio library's operations as the game's sound code calls
// them. Every operation whose name ends in Locked takes the engine's
// critical section itself. Handles of voices and engine objects are console
// addresses of records of the engine's; a handle that names no live voice
// or object is refused with E_FAIL (0x80004005). The engine is
// platform().audio() (console/audio/engine.h).
#include <cstdint>

#include "runtime/rex/ppc/hook.h"

namespace rex {
struct PPCContext;
}

namespace zt::console {

// The point in AudRenderFrameCallback just before the finished master frame
// goes to the runtime: r4 holds the frame's console address (six planar
// channels of 256 big-endian floats: L, R, C, LFE, Ls, Rs); a hook may
// change the samples in place.
extern rex::HookPoint g_audio_frame_hook;

// mode 0x10001 takes the engine spin lock (which keeps effect processing
// out), 0x10003 gives it back.
uint32_t AudEngineLock(rex::PPCContext& ctx, uint32_t mode);
// Registration of the game's audio client; accepted, answers 0.
uint32_t AudListUpdateLocked(rex::PPCContext& ctx, uint32_t record);
// Registers effect types: {u8 count, 3 bytes, u32 -> entries of {u8 id
// (written here, 1..255), 3 bytes, u32 query, u32 create}}.
uint32_t AudMasterCallLocked(rex::PPCContext& ctx, uint32_t record);
// Unregisters the types whose ids the same form of record names.
uint32_t AudMasterCallLockedB(rex::PPCContext& ctx, uint32_t record);

// A source voice from a voice initialisation record; the handle goes to
// `out`.
uint32_t AudCreateVoiceLocked(rex::PPCContext& ctx, uint32_t record, uint32_t out);
// An engine object (a submix) from its 28-byte description.
uint32_t AudCreateEngineObjectLocked(rex::PPCContext& ctx, uint32_t description, uint32_t out);
// Queues a buffer from the 32-byte descriptor {data, bytes, loop count,
// loop start, loop end, play begin (samples), ...}; seven words are read.
uint32_t AudVoiceSubmitBufferLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t descriptor, uint32_t flags);
// Queues a PCM buffer from the 20-byte descriptor {data, bytes, loop count
// 0 or 0xFFFFFFFF, loop start, loop length in bytes}.
uint32_t AudVoiceMethod7LockedB(rex::PPCContext& ctx, uint32_t voice, uint32_t descriptor, uint32_t flags);
uint32_t AudVoiceStartLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t flags);
// Pause: keeps the position and the queued buffers.
uint32_t AudVoiceMethod15Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t flags);
uint32_t AudVoiceStopLocked(rex::PPCContext& ctx, uint32_t voice);
// Answers at once; the voice retires at the next step.
uint32_t AudObjectReleaseLocked(rex::PPCContext& ctx, uint32_t voice);
// Byte 0 of the record: bit 0 running, bit 1 a buffer not fully rendered.
uint32_t AudVoiceGetStateLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t record);
// Word 0 of the record: the source samples rendered since the voice first
// started (loop passes added, pauses not counted, the play begin not
// included).
uint32_t AudVoiceQueryLocked(rex::PPCContext& ctx, uint32_t voice, uint32_t record);
uint32_t AudVoiceSetVolumeLocked(rex::PPCContext& ctx, uint32_t voice, float volume);
// The pitch value in octaves: ratio 2^v, clamped.
uint32_t AudVoiceSetFrequencyRatioLocked(rex::PPCContext& ctx, uint32_t voice, float value);
uint32_t AudVoiceMethod6Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t enabled);
// Sets `count` parameters from `id` on through the instance's SetParam.
uint32_t AudVoiceMethod8Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t id,
                               uint32_t count, uint32_t values);
// Does nothing; answers 0.
uint32_t AudVoiceMethod7Locked(rex::PPCContext& ctx, uint32_t voice, uint32_t position, uint32_t id,
                               uint32_t count, uint32_t values);
// Three words: from a processing record its copy; from a handle its
// channel count (byte 1), its rate and 0.
uint32_t AudGetVoiceDetails(rex::PPCContext& ctx, uint32_t what, uint32_t out);

// The render step's hand-over: runs g_audio_frame_hook with the frame in
// r4, then gives the frame to the runtime's output.
uint32_t AudRenderFrameCallback(rex::PPCContext& ctx, uint32_t context, uint32_t frame);

// The allocator object's operations (class table slot 5; the others do
// nothing).
uint32_t AudAllocatorAllocate(rex::PPCContext& ctx, uint32_t allocator, uint32_t size);
uint32_t AudAllocatorNothing(rex::PPCContext& ctx);

}  // namespace zt::console
