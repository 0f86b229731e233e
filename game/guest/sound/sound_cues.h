#pragma once
// Sound cues: one playable instance of a sound bank each, owning at most
// one voice of the audio library at a time, with the volume and pitch sent
// to that voice and what happens when it ends. All cues sit in one list
// (SoundCueList, new cues at the head); once per frame UpdateSoundCues
// brings every voice up to date, deletes the finished cues that asked for
// it and keeps three effect parameters of mix A in step with the song's
// beat rate and two options. StopSounds stops the voices of all cues, or
// of the pausable ones.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

using rex::be;

struct SoundCue {
  be<uint32_t> voice;           // +0: 0 when it has none; the cue's address is this word's
  be<uint32_t> waveData;        // +4: the 20-byte PCM buffer descriptor
  be<uint32_t> waveBytes;       // +8
  be<uint32_t> waveLoopCount;   // +12: 0 once, 0xFFFFFFFF for ever
  be<uint32_t> waveLoopStart;   // +16
  be<uint32_t> waveLoopLength;  // +20: bytes
  uint8_t pad24[68];
  be<uint32_t> xmaData;         // +92: the XMA buffer descriptor
  be<uint32_t> xmaBytes;        // +96
  be<uint32_t> xmaLoopCount;    // +100
  be<uint32_t> xmaLoopBegin;    // +104
  be<uint32_t> xmaLoopEnd;      // +108
  be<uint32_t> xmaWord5;        // +112
  be<uint32_t> xmaWord6;        // +116
  be<uint32_t> xmaWord7;        // +120
  uint8_t autoDelete;           // +124: deleted by UpdateSoundCues once it has no voice
  uint8_t pausable;             // +125: follows CueFadeLevel; StopSounds(1) stops it
  uint8_t paused;               // +126: held paused by CueFadeLevel
  uint8_t pad127;
  be<float> volume;             // +128
  be<float> pitch;              // +132: a ratio
  be<uint32_t> bank;            // +136: the SoundBank it plays, 0 none
  be<uint32_t> next;            // +140: the next cue of the list
  uint8_t voiceRecord[92];      // +144: XMA: the bank's voice record with the cue's settings
};
static_assert(sizeof(SoundCue) == 236);
static_assert(offsetof(SoundCue, waveData) == 4);
static_assert(offsetof(SoundCue, xmaData) == 92);
static_assert(offsetof(SoundCue, autoDelete) == 124);
static_assert(offsetof(SoundCue, volume) == 128);
static_assert(offsetof(SoundCue, bank) == 136);
static_assert(offsetof(SoundCue, next) == 140);
static_assert(offsetof(SoundCue, voiceRecord) == 144);

inline constexpr int32_t kRouteMixA = 1;
inline constexpr int32_t kRouteMixB = 2;

// A new cue at the head of the list: no voice, auto-delete and pausable,
// volume and pitch the unit value, no bank.
uint32_t SoundCueCreate(rex::PPCContext& ctx);
// Creates, feeds and starts the cue's voice when it has a bank and no
// voice. 1 when it started the voice of a WAVE bank, else 0.
uint32_t PlaySoundCue(rex::PPCContext& ctx, uint32_t cue, uint32_t loop, uint32_t auto_delete,
                      uint32_t record_flag, uint32_t pausable, uint32_t route);
// `word`: a cue's voice word. Stops and releases its voice, if any.
void SoundCueRelease(rex::PPCContext& ctx, uint32_t word);
// One cue's frame: the fade level's hold, the end of its voice, its volume
// and pitch.
void UpdateSoundCue(rex::PPCContext& ctx, uint32_t cue);
void UpdateSoundCues(rex::PPCContext& ctx);
// `only_pausable` (its low byte): only the pausable cues.
void StopSounds(rex::PPCContext& ctx, uint32_t only_pausable);

void RegisterSoundCueFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
