/*
 * Turns a cue and the sound bank it names into a running voice of the audio library, and keeps
 * that voice in step until it ends. PlaySoundCue takes the PCM or the XMA path by the bank's kind;
 * both have the voice written into the cue's first word, hand over one buffer descriptor kept
 * inside the cue, send volume and pitch, then start the voice. UpdateSoundCues walks the shared
 * list, drops voices that have ended and unlinks finished cues. A voice word of 0 marks a cue as
 * idle, so code that releases a voice must also clear the word.
 */
#include "game/guest/sound/sound_cues.h"

#include <bit>
#include <cmath>

#include "console/audio/audio.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/sound_banks.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

constexpr uint32_t kVoiceKindPcm = 1;
constexpr uint32_t kStateRunning = 1, kStatePending = 2;

float Neutral(const rex::Memory& m) { return image::Read(m, image::kClearedFieldFloat); }
float Unit(const rex::Memory& m) { return image::Read(m, image::kMusicStreamResetVolume); }

double PitchBase(const rex::Memory& m) {
  const uint64_t high = image::Read(m, image::kPlayPitchBase.high);
  const uint64_t low = image::Read(m, image::kPlayPitchBase.low);
  // The double is stored as two 32-bit words. Both are read into 64-bit variables first, so the
  // shift keeps every bit of the high word.
  return std::bit_cast<double>(high << 32 | low);
}

// The pitch value of a ratio: its logarithm to the base of the song time's
// correction, each step rounded to single precision.
float PitchValue(const rex::Memory& m, float pitch) {
  // A ratio of 1 gives 0 and a ratio equal to the base gives 1. The ratio must be above 0 to have
  // a finite logarithm.
  const float a = float(std::log(double(pitch)));
  const float b = float(std::log(PitchBase(m)));
  return a / b;
}

// `factor` counts only with `with_factor` set: the play paths pass 0 and false, so that 0 never
// silences a new voice, while UpdateSoundCue passes its fade scale and true.
void SendVolumeAndPitch(rex::PPCContext& ctx, uint32_t cue, float factor, bool with_factor) {
  rex::Memory& m = *ctx.memory;
  const SoundCue* c = m.View<SoundCue>(cue);
  const uint32_t voice = c->voice;
  float volume = image::Read(m, image::kCueMasterVolume) * float(c->volume);
  if (with_factor) volume = volume * factor;
  const float pitch = PitchValue(m, c->pitch);
  console::AudVoiceSetVolumeLocked(ctx, voice, volume);
  console::AudVoiceSetFrequencyRatioLocked(ctx, voice, pitch);
}

// Routes 1 and 2 reach mix A and mix B; any other is no routing.
bool Routed(uint32_t route) { return int32_t(route) == kRouteMixA || int32_t(route) == kRouteMixB; }

// Points the shared output description at the route's mix object.
void BuildCueOutputs(rex::PPCContext& ctx, uint32_t route) {
  rex::Memory& m = *ctx.memory;
  const uint32_t list = image::Read(image::kCueOutputList);
  const uint32_t entry = image::Read(image::kCueOutputEntry);
  const uint32_t map = image::Read(image::kCueChannelMap);
  // The description is a chain: the list points at the entry, the entry at the mix object and the
  // channel map, the map at its table. The memory is shared by all routed cues and rewritten for
  // each, so it has to be built just before the voice that uses it is created.
  m.Write<uint8_t>(list, 1);
  m.Write<uint32_t>(list + 4, entry);
  // Any route but A ends up at mix B here, so callers test Routed first.
  const image::Address& mix = int32_t(route) == kRouteMixA ? image::kSoundMixVoiceA : image::kSoundMixVoiceB;
  m.Write<uint32_t>(entry, m.Read<uint32_t>(image::Read(mix)));
  m.Write<uint32_t>(entry + 4, map);
  m.Write<uint8_t>(map, uint8_t(image::kCueChannelMapRoutes));
  m.Write<uint32_t>(map + 4, image::Read(image::kCueChannelMapTable));
}

// Sets record bytes 57 and 58 and the output description of a routed voice.
void RouteRecord(const rex::Memory& m, uint32_t record) {
  m.Write<uint8_t>(record + 57, 1);
  m.Write<uint8_t>(record + 58, 8);
  m.Write<uint32_t>(record + 72, image::Read(image::kCueOutputList));
}

uint32_t PlayWave(rex::PPCContext& ctx, uint32_t cue, uint32_t bank, uint32_t loop, uint32_t route) {
  rex::Memory& m = *ctx.memory;
  rex::StackScope record(ctx, 96);
  // The record takes 92 bytes, as SoundCue::voiceRecord does. Clearing it leaves 0 in each field
  // that is not written below.
  m.Fill(record.address(), 0, 92);
  const SoundBank* b = m.View<SoundBank>(bank);
  m.Write<uint8_t>(record.address(), uint8_t(kVoiceKindPcm));
  m.Write<uint8_t>(record.address() + 4, uint8_t(uint32_t(b->format.channels)));
  m.Write<uint32_t>(record.address() + 8, b->format.samplesPerSec);
  m.Write<uint8_t>(record.address() + 59, 1);
  if (Routed(route)) {
    BuildCueOutputs(ctx, route);
    RouteRecord(m, record.address());
  }
  // The cue's address is also the address of its voice word, so the new voice lands in c->voice.
  const uint32_t r = console::AudCreateVoiceLocked(ctx, record.address(), cue);
  if (r != 0) {
    core::GuestText message(ctx, image::Read(m, image::kFatalCueVoice));
    rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), message.address(), r);
    return 0;
  }
  SoundCue* c = m.View<SoundCue>(cue);
  b = m.View<SoundBank>(bank);
  c->waveData = b->data;
  c->waveBytes = b->dataBytes;
  // A looping wave repeats its whole buffer: count 0xFFFFFFFF, start 0, length dataBytes. A wave
  // played once has 0 in all three fields.
  c->waveLoopCount = loop != 0 ? 0xFFFFFFFFu : 0u;
  c->waveLoopStart = 0;
  c->waveLoopLength = loop != 0 ? uint32_t(b->dataBytes) : 0u;
  const uint32_t voice = c->voice;
  // The descriptor lies in the cue, 20 bytes from cue + 4, and not on the stack, so it outlasts
  // this call.
  console::AudVoiceMethod7LockedB(ctx, voice, cue + uint32_t(offsetof(SoundCue, waveData)), 1);
  // Goes out before the start, so the voice does not begin with other settings.
  SendVolumeAndPitch(ctx, cue, 0.0f, false);
  console::AudVoiceStartLocked(ctx, voice, 0);
  return 1;
}

uint32_t PlayXma(rex::PPCContext& ctx, uint32_t cue, uint32_t bank, uint32_t record_flag, uint32_t route) {
  rex::Memory& m = *ctx.memory;
  const uint32_t record = cue + uint32_t(offsetof(SoundCue, voiceRecord));
  // Works on a copy of the bank's record: the flag byte and the routing below then change this cue
  // alone and not other cues of the same bank.
  console::CrtMemcpy(ctx, record, bank + uint32_t(offsetof(SoundBank, voiceRecord)), 92);
  m.Write<uint8_t>(record + 56, (record_flag & 0xFF) != 0 ? 1 : 0);
  if (Routed(route)) {
    BuildCueOutputs(ctx, route);
    RouteRecord(m, record);
    m.Write<uint32_t>(record + 68, 0);
  }
  uint32_t r = console::AudCreateVoiceLocked(ctx, record, cue);
  if (r != 0) {
    core::DebugPrint(ctx, image::kDebugCueXmaVoice, r);
    return 0;
  }
  SoundCue* c = m.View<SoundCue>(cue);
  const SoundBank* b = m.View<SoundBank>(bank);
  c->xmaData = b->data;
  c->xmaBytes = b->dataBytes;
  // Loop count, begin and end come from the bank; the `loop` argument of PlaySoundCue has no
  // effect on an XMA cue.
  c->xmaLoopCount = b->xma2[3];
  c->xmaLoopBegin = m.Read<uint32_t>(bank + uint32_t(offsetof(SoundBank, xma2)) + 4);
  c->xmaLoopEnd = m.Read<uint32_t>(bank + uint32_t(offsetof(SoundBank, xma2)) + 8);
  c->xmaWord5 = 0;
  c->xmaWord6 = 0;
  c->xmaWord7 = 0;
  const uint32_t voice = c->voice;
  r = console::AudVoiceSubmitBufferLocked(ctx, voice, cue + uint32_t(offsetof(SoundCue, xmaData)), 1);
  // Only a negative result is a failure here, whereas creating the voice fails on anything but 0.
  if (int32_t(r) < 0) {
    core::GuestText message(ctx, image::Read(m, image::kFatalCueBuffer));
    rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), message.address(), r);
    return 0;
  }
  SendVolumeAndPitch(ctx, cue, 0.0f, false);
  console::AudVoiceStartLocked(ctx, voice, 0);
  // A started XMA voice gives 0 as well, so a result of 0 from PlaySoundCue does not mean that
  // nothing plays.
  return 0;
}

// Sends mix A's effect parameter `id` when `value` passes below `bound`
// and differs from what was sent last (a not-a-number sent counts as
// different); `sent_value` is what is recorded as sent.
void SendMixParameter(rex::PPCContext& ctx, uint32_t id, float test, float bound, float value,
                      const image::Address& sent) {
  rex::Memory& m = *ctx.memory;
  const float last = m.Read<float>(image::Read(sent));
  // The negated test also turns away a `test` that is not a number. With a bound of 1, a steady
  // 0.5 is sent once and then stays quiet until it changes.
  if (!(test < bound) || test == last) return;
  rex::StackScope values(ctx, 16);
  m.Write<float>(values.address(), value);
  m.Write<uint32_t>(values.address() + 4, 0);
  const uint32_t mix = m.Read<uint32_t>(image::Read(image::kSoundMixVoiceA));
  console::AudVoiceMethod8Locked(ctx, mix, 0, id, 1, values.address());
  // Records `test` and not `value`, because `test` is what the next call compares. Parameter 2
  // sends a scaled value; recording that one could make an unchanged option look new on each call.
  m.Write<float>(image::Read(sent), test);
}

}  // namespace

uint32_t SoundCueCreate(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const uint32_t cue = console::OperatorNew(ctx, sizeof(SoundCue));
  // Clears +4 to +91 only. The XMA descriptor and the voice record behind it are left as allocated
  // until PlayXma fills them.
  m.Fill(cue + 4, 0, 88);
  SoundCue* c = m.View<SoundCue>(cue);
  c->voice = 0;
  c->paused = 0;
  c->bank = 0;
  c->volume = Unit(m);
  c->pitch = Unit(m);
  c->autoDelete = 1;
  c->pausable = 1;
  const uint32_t head = image::Read(image::kSoundCueList);
  // In an empty list the head is 0, which becomes `next` and marks the end.
  c->next = m.Read<uint32_t>(head);
  m.Write<uint32_t>(head, cue);
  return cue;
}

uint32_t PlaySoundCue(rex::PPCContext& ctx, uint32_t cue, uint32_t loop, uint32_t auto_delete,
                      uint32_t record_flag, uint32_t pausable, uint32_t route) {
  rex::Memory& m = *ctx.memory;
  SoundCue* c = m.View<SoundCue>(cue);
  // Taken over even when the call goes no further: a cue that already plays gets the new
  // `pausable` but keeps its `autoDelete`.
  c->pausable = uint8_t(pausable);
  const uint32_t bank = c->bank;
  // Playing a cue that still has a voice does not restart it; SoundCueRelease has to come first.
  if (bank == 0 || c->voice != 0) return 0;
  c->autoDelete = uint8_t(auto_delete);
  if (m.View<SoundBank>(bank)->kind == kBankWave) return PlayWave(ctx, cue, bank, loop & 0xFF, route);
  return PlayXma(ctx, cue, bank, record_flag, route);
}

void SoundCueRelease(rex::PPCContext& ctx, uint32_t word) {
  const uint32_t voice = ctx.memory->Read<uint32_t>(word);
  if (voice == 0) return;
  console::AudVoiceStopLocked(ctx, voice);
  console::AudObjectReleaseLocked(ctx, voice);
  // Clearing the word makes a second release do nothing and lets the cue be played again.
  ctx.memory->Write<uint32_t>(word, 0);
}

void UpdateSoundCue(rex::PPCContext& ctx, uint32_t cue) {
  rex::Memory& m = *ctx.memory;
  const float fade = m.Read<float>(image::Read(image::kGame) + core::kGamePauseFade);
  // Only exact equality with the neutral value holds a cue; any other level just scales its
  // volume.
  const bool hold = fade == Neutral(m);
  SoundCue* c = m.View<SoundCue>(cue);
  const uint32_t voice = c->voice;
  if (voice == 0) return;
  float scale = Unit(m);
  if (c->pausable != 0) {
    // `paused` remembers what the voice was last told, so the hold and the restart are each sent
    // once per change and not every frame.
    if (hold && c->paused == 0) {
      console::AudVoiceMethod15Locked(ctx, voice, 0);
      m.View<SoundCue>(cue)->paused = 1;
    } else if (!hold && c->paused != 0) {
      console::AudVoiceStartLocked(ctx, voice, 0);
      m.View<SoundCue>(cue)->paused = 0;
    }
    scale = fade;
  }
  // A held cue must leave before the state query, or a voice that reports neither running nor
  // pending while held would be released as ended.
  if (m.View<SoundCue>(cue)->paused != 0) return;
  rex::StackScope state(ctx, 16);
  m.Fill(state.address(), 0, 16);
  console::AudVoiceGetStateLocked(ctx, voice, state.address());
  // Tests the two low bits of the first state byte: 1, 2 or 3 keeps the voice, while 4 & 3 = 0
  // means it has ended.
  if ((m.Read<uint8_t>(state.address()) & (kStateRunning | kStatePending)) == 0) {
    console::AudObjectReleaseLocked(ctx, voice);
    m.View<SoundCue>(cue)->voice = 0;
    return;
  }
  SendVolumeAndPitch(ctx, cue, scale, true);
}

void UpdateSoundCues(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const uint32_t head = image::Read(image::kSoundCueList);
  uint32_t previous = 0;
  uint32_t cue = m.Read<uint32_t>(head);
  while (cue != 0) {
    UpdateSoundCue(ctx, cue);
    const SoundCue* c = m.View<SoundCue>(cue);
    // Read before the cue may be deleted, since its memory must not be touched afterwards.
    const uint32_t next = c->next;
    // This also catches a cue that was created but never played, as new cues have no voice and
    // `autoDelete` set. Set the bank and play a new cue before the next update, or clear
    // `autoDelete`.
    if (c->voice == 0 && c->autoDelete != 0) {
      if (previous != 0) {
        m.View<SoundCue>(previous)->next = next;
      } else {
        m.Write<uint32_t>(head, next);
      }
      console::OperatorDelete(ctx, cue);
    } else {
      // Moves on only past cues that stay. If A and B of the list A, B, C are deleted, `previous`
      // is still 0 and the head word goes to B, then to C.
      previous = cue;
    }
    cue = next;
  }
  const float unit = Unit(m);
  // The delay falls as the beat rate rises: twice the rate gives half the delay.
  const float delay = image::Read(m, image::kMixDelayScale) *
                      (image::Read(m, image::kMixDelayNumerator) / image::Read(m, image::kSongBeatRate));
  SendMixParameter(ctx, 0, delay, image::Read(m, image::kMixDelayLimit), delay, image::kMixParamSent0);
  const float option1 = m.Read<float>(image::Read(image::kMixParamOption1));
  SendMixParameter(ctx, 1, option1, unit, option1, image::kMixParamSent1);
  const float option2 = m.Read<float>(image::Read(image::kMixParamOption2));
  SendMixParameter(ctx, 2, option2, unit, image::Read(m, image::kMixParam2Scale) * option2, image::kMixParamSent2);
}

void StopSounds(rex::PPCContext& ctx, uint32_t only_pausable) {
  rex::Memory& m = *ctx.memory;
  for (uint32_t cue = m.Read<uint32_t>(image::Read(image::kSoundCueList)); cue != 0;
       cue = m.View<SoundCue>(cue)->next) {
    const SoundCue* c = m.View<SoundCue>(cue);
    if (c->voice == 0 || ((only_pausable & 0xFF) != 0 && c->pausable == 0)) continue;
    // Only the voice goes; the cue stays linked, which keeps this walk valid. The next
    // UpdateSoundCues deletes it if `autoDelete` is set.
    SoundCueRelease(ctx, cue);
  }
}

void RegisterSoundCueFunctions(rex::FunctionTable& table) {
  RegisterEntry<&SoundCueCreate>(table, image::kSoundCueCreateEntry);
  RegisterEntry<&PlaySoundCue>(table, image::kPlaySoundCueEntry);
  RegisterEntry<&SoundCueRelease>(table, image::kSoundCueReleaseEntry);
  RegisterEntry<&UpdateSoundCues>(table, image::kUpdateSoundCuesEntry);
  RegisterEntry<&StopSounds>(table, image::kStopSoundsEntry);
}

}  // namespace zt::guest::sound
