/*
 * Loads a music file into physical memory, plays it through one voice and tracks the position as
 * it passes through the loop region. The MusicStream record in guest memory is the shared state:
 * its loop words, voice record at +4 and effect slots feed the buffer descriptor and the voice. A
 * path is set first, then MusicStreamLoad prepares a silent voice, and MusicStreamResume or
 * MusicStreamPlayFrom starts it. MusicStreamUpdatePosition must then be called regularly, since
 * the time, end and loop queries read the fields it stores. MusicStreamReset releases voice and
 * samples, which a second load needs.
 */
#include "game/guest/sound/music_stream.h"

#include <bit>
#include <cmath>
#include <string>

#include "console/audio/audio.h"
#include "console/crt/path_text.h"
#include "console/exports.h"
#include "console/crt/platform_string.h"
#include "console/sys/physical.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/effect_slots.h"
#include "game/guest/sound/riff_files.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

constexpr uint32_t kSlotsOffset = offsetof(MusicStream, effectSlots);
// Used inverted as a mask, it rounds a sample number down to a multiple of 128: 1000 becomes 896.
constexpr uint32_t kSamplesAlign = 127;

MusicStream* View(rex::PPCContext& ctx, uint32_t stream) { return ctx.memory->View<MusicStream>(stream); }
uint32_t Slots(uint32_t stream) { return stream + kSlotsOffset; }
// A result fails when its top bit is set, so 0 and 1 both pass while 0x80000000 and above fail.
bool Failed(uint32_t result) { return int32_t(result) < 0; }

float Neutral(const rex::Memory& m) { return image::Read(m, image::kSoundNeutralValue); }

// A text of the registry by its image address, or on the stack for the call.
template <typename... Args>
void Print(rex::PPCContext& ctx, const image::String& format, Args... args) {
  if (format.addressed()) {
    rex::Call(ctx, image::Read(image::kGameDebugPrint), format.address, args...);
  } else {
    core::DebugPrint(ctx, format, args...);
  }
}

// The damaged-disc screen; it does not come back.
template <typename... Args>
void Fatal(rex::PPCContext& ctx, const image::String& text, Args... args) {
  // The stack copy is a local of this function, so its address stays valid for the whole call
  // below.
  core::GuestText copy(ctx, image::Read(*ctx.memory, text));
  rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), text.addressed() ? text.address : copy.address(),
            args...);
}

uint32_t Descriptor(const MusicStream* s) {
  // There are two descriptors of 32 bytes, eight words each, and bufferIndex picks between them.
  return image::Read(image::kMusicBufferDescriptors) + (s->bufferIndex != 0 ? 32u : 0u);
}

// Points the voice record at a chain header of count 1 whose table holds
// the address of the chain's first entry.
void WriteChain(rex::PPCContext& ctx, uint32_t stream, uint32_t header, uint32_t table) {
  rex::Memory& m = *ctx.memory;
  EffectChainHeader* h = m.View<EffectChainHeader>(header);
  h->count = 1;
  h->table = table;
  // The voice record starts at stream + 4, the same address that MusicStreamCreateVoice hands
  // over. The chain must therefore be written before the voice is created.
  m.Write<uint32_t>(stream + 4 + kVoiceInitRecordChain, header);
}

float MusicVolume(const rex::Memory& m, float volume) { return image::Read(m, image::kMusicVolumeSetting) * volume; }

double CorrectionBase(const rex::Memory& m) {
  // The double is stored as two 32-bit halves. Both are widened to 64 bits first, so that shifting
  // the high half loses nothing.
  const uint64_t high = image::Read(m, image::kSongTimeCorrectionBase.high);
  const uint64_t low = image::Read(m, image::kSongTimeCorrectionBase.low);
  return std::bit_cast<double>(high << 32 | low);
}

// Seconds of `samples` at the stream's rate, with the song time's
// corrections.
float SongSeconds(rex::PPCContext& ctx, uint32_t stream, uint32_t samples) {
  const rex::Memory& m = *ctx.memory;
  // 96000 samples at a rate of 48000 give 2 seconds. Above 16777216 samples a float no longer
  // holds every whole count, which at 48000 is reached after about 349.5 seconds.
  const float t = float(samples) / float(View(ctx, stream)->loopInfo[kSampleRateWord]);
  const core::GameSetup* setup = m.View<core::GameSetup>(image::Read(image::kGameSetup));
  const float offset = image::Read(m, image::kSongTimeOffset);
  // In this case only the fixed offset is added, and the pitch has no influence on the time.
  if (setup->twoPlayerVariant != 0 && setup->singlePlayerVariant != 1) return t + offset;
  // The pitch is the exponent, so a pitch of 0 makes c exactly 1 and the plain correction factor
  // is subtracted below.
  const float c = float(std::pow(CorrectionBase(m), double(float(setup->pitch))));
  // This is t minus factor times c, rounded once: t = 2, factor 0.5 and c = 1 give 1.5.
  const float d = std::fma(-image::Read(m, image::kSongTimeCorrectionFactor), c, t);
  return offset + d;
}

// The voice's running bit. The state record is cleared first, so a failed
// query (which prints `text`) reads as not running.
bool VoiceRunning(rex::PPCContext& ctx, uint32_t voice, const image::String& text) {
  rex::Memory& m = *ctx.memory;
  rex::StackScope state(ctx, 16);
  m.Fill(state.address(), 0, 16);
  const uint32_t result = console::AudVoiceGetStateLocked(ctx, voice, state.address());
  if (result != 0) Print(ctx, text, result);
  return (m.Read<uint8_t>(state.address()) & 1) != 0;
}

}  // namespace

// Fills the current descriptor from the record, creates the voice and brings effect slot 0 into
// its stored state. The caller must have zeroed the voice field and written the effect chain. The
// new voice has no buffer yet; Load and PlayFrom submit the descriptor afterwards.
void MusicStreamCreateVoice(rex::PPCContext& ctx, uint32_t stream) {
  rex::Memory& m = *ctx.memory;
  MusicStream* s = View(ctx, stream);
  if (s->voice != 0) {
    Fatal(ctx, image::kMusicFatalVoiceExists);
    return;
  }
  // A loop count of -1 goes out as 0xFFFFFFFF. The start sample is rounded down to a multiple of
  // 128 for the descriptor, while the field in the record keeps its exact value.
  const uint32_t words[8] = {s->sampleData, s->dataBytes, uint32_t(int32_t(s->loopCount)),
                             s->loopInfo[kLoopStartWord], s->loopInfo[kLoopEndWord],
                             s->startSample & ~kSamplesAlign, 0, 0};
  const uint32_t descriptor = Descriptor(s);
  for (uint32_t i = 0; i < 8; ++i) m.Write<uint32_t>(descriptor + 4 * i, words[i]);
  // The voice is read again from the record after this call; the field was 0 before it.
  const uint32_t result = console::AudCreateVoiceLocked(ctx, stream + 4, stream);
  if (Failed(result)) {
    Fatal(ctx, image::kMusicFatalCreateVoice, result);
    return;
  }
  const uint32_t slots = Slots(stream);
  // An unregistered slot has no entry in the chain, so there is nothing to switch or to set.
  if (EffectSlotIsRegistered(ctx, slots, 0) == 0) return;
  console::AudVoiceMethod6Locked(ctx, View(ctx, stream)->voice, 0, EffectSlotIsActive(ctx, slots, 0) != 0 ? 1 : 0);
  for (int32_t p = 0; p < EffectSlotParameterCount(ctx, slots, 0); ++p) {
    // This does nothing for an inactive slot, so the parameters reach the new voice just when slot
    // 0 is on.
    MusicStreamResetEffectParameter(ctx, stream, 0, uint32_t(p), Neutral(m));
  }
}

// Starts the song at a given time by replacing the voice, not by moving the one that plays. The
// current descriptor is written again with the new start sample, submitted to the new voice and
// started. Returns 1 when playing, and 0 when the request was refused or the submit failed.
uint32_t MusicStreamPlayFrom(rex::PPCContext& ctx, uint32_t stream, float seconds) {
  rex::Memory& m = *ctx.memory;
  MusicStream* s = View(ctx, stream);
  if (s->loaded == 0 || s->voice == 0) return 0;
  // A large time can give a product that fits no 32-bit sample number, so it is checked against
  // 2^32 before the conversion.
  const float product = float(s->loopInfo[kSampleRateWord]) * seconds;
  // A time that is not a number, infinite or negative names no sample.
  if (!std::isfinite(seconds) || seconds < 0.0f || !(product < 4294967296.0f)) return 0;
  // 2.5 seconds at 48000 give sample 120000, which the descriptor receives as 119936.
  const uint32_t start = rex::SaturateToUint32(double(product));
  // The refusals up to here change nothing, so a voice that is already playing goes on.
  if (start >= s->loopInfo[kLengthWord]) return 0;
  s->startSample = start;
  const uint32_t old = s->voice;
  console::AudVoiceStopLocked(ctx, old);
  console::AudObjectReleaseLocked(ctx, old);
  s = View(ctx, stream);
  // MusicStreamCreateVoice treats a nonzero voice as a fatal error, so the released one has to be
  // forgotten first.
  s->voice = 0;
  // Switching the index makes the create step write the other descriptor, not the one submitted
  // last.
  s->bufferIndex = s->bufferIndex == 0 ? 1u : 0u;
  const uint32_t entries = image::Read(image::kMusicPlayChainEntries);
  BuildEffectChain(ctx, Slots(stream), entries);
  // The table's single entry must point at the chain just built, because the header written next
  // refers to the table and not to the entries.
  m.Write<uint32_t>(image::Read(image::kMusicPlayChainTable), entries);
  WriteChain(ctx, stream, image::Read(image::kMusicPlayChainHeader), image::Read(image::kMusicPlayChainTable));
  MusicStreamCreateVoice(ctx, stream);
  s = View(ctx, stream);
  const uint32_t voice = s->voice;
  const uint32_t result = console::AudVoiceSubmitBufferLocked(ctx, voice, Descriptor(s), 1);
  if (Failed(result)) {
    Fatal(ctx, image::kMusicFatalSubmit, result);
    return 0;
  }
  // The volume belongs to the voice, so the new one gets the stored volume again before it starts.
  console::AudVoiceSetVolumeLocked(ctx, voice, MusicVolume(m, View(ctx, stream)->volume));
  console::AudVoiceStartLocked(ctx, voice, 0);
  s = View(ctx, stream);
  // Clearing the flag lets MusicStreamUpdatePosition work again if the stream was paused before
  // the jump.
  s->paused = 0;
  s->wrapped = 0;
  return 1;
}

// Starts the existing voice, whether it was paused or has only been loaded. Returns 0 if it is
// already running, if nothing is loaded, if there is no voice or if the start fails.
uint32_t MusicStreamResume(rex::PPCContext& ctx, uint32_t stream) {
  MusicStream* s = View(ctx, stream);
  if (s->loaded != 0 && s->voice != 0 && VoiceRunning(ctx, s->voice, image::kMusicTextResumeState)) return 0;
  s = View(ctx, stream);
  if (s->loaded == 0) return 0;
  Print(ctx, image::kMusicTextResume);
  const uint32_t voice = View(ctx, stream)->voice;
  if (voice == 0) {
    Print(ctx, image::kMusicTextResumeNoVoice);
    return 0;
  }
  const uint32_t result = console::AudVoiceStartLocked(ctx, voice, 0);
  if (Failed(result)) {
    Fatal(ctx, image::kMusicFatalStart, result);
    return 0;
  }
  // The flag falls only after a successful start, so the position stays frozen if the voice did
  // not start.
  View(ctx, stream)->paused = 0;
  return 1;
}

// An unchanged volume costs no voice call. Without a voice the new value is not stored either.
void MusicStreamSetVolume(rex::PPCContext& ctx, uint32_t stream, float volume) {
  MusicStream* s = View(ctx, stream);
  if (volume == float(s->volume) || s->voice == 0) return;
  console::AudVoiceSetVolumeLocked(ctx, s->voice, MusicVolume(*ctx.memory, volume));
  // The stored value is the one before scaling by the music setting. Load and PlayFrom apply that
  // setting again for each new voice.
  View(ctx, stream)->volume = volume;
}

// Changes the slot named by effectSlotIndex, and only when the wanted state differs from the
// present one.
void MusicStreamSetEffectEnabled(rex::PPCContext& ctx, uint32_t stream, uint32_t on) {
  const uint32_t slots = Slots(stream);
  const int32_t slot = int32_t(uint32_t(View(ctx, stream)->effectSlotIndex));
  const uint32_t active = EffectSlotIsActive(ctx, slots, slot);
  // Only the low byte counts: 0x100 reads as off, and a byte other than 0 or 1 changes nothing.
  const uint8_t wanted = uint8_t(on);
  if (!((wanted == 1 && active == 0) || (wanted == 0 && active != 0))) return;
  const uint32_t now = active == 0 ? 1u : 0u;
  // The slot state is stored even without a voice, so MusicStreamCreateVoice can apply it to slot
  // 0 later.
  EffectSlotSetActive(ctx, slots, slot, now);
  const uint32_t voice = View(ctx, stream)->voice;
  if (EffectSlotIsRegistered(ctx, slots, slot) != 0 && voice != 0) {
    // The chain holds registered slots only, so the position in it is a count of registered slots
    // and can differ from the slot index.
    console::AudVoiceMethod6Locked(ctx, voice, CountRegisteredEffectSlots(ctx, slots, slot), now);
  }
}

namespace {

// Sends `value` to parameter `position` of slot `slot` in the voice's chain
// and stores it.
void SendParameter(rex::PPCContext& ctx, uint32_t stream, int32_t slot, int32_t position, float value) {
  const uint32_t slots = Slots(stream);
  const uint8_t id = EffectParameterId(ctx, slots, slot, position);
  const uint8_t chain_position = CountRegisteredEffectSlots(ctx, slots, slot);
  rex::StackRecord<EffectParameterValue> record(ctx);
  record.get()->value = value;
  record.get()->zero = 0;
  const uint32_t voice = View(ctx, stream)->voice;
  // Without a voice the value is still stored in the slot below.
  if (voice != 0) {
    console::AudVoiceMethod8Locked(ctx, voice, chain_position, id, 1, record.address());
    console::AudVoiceMethod7Locked(ctx, voice, chain_position, id, 1, record.address());
  }
  // The value is read back from the record after the voice calls, not taken from the argument.
  EffectParameterSetValue(ctx, slots, slot, position, record.get()->value);
}

}  // namespace

// Returns 0 whether or not the value was sent, so the result does not tell a caller that the slot
// was inactive.
uint32_t MusicStreamSetEffectParameter(rex::PPCContext& ctx, uint32_t stream, uint32_t slot, uint32_t position,
                                       float value) {
  if (EffectSlotIsActive(ctx, Slots(stream), int32_t(slot)) == 0) return 0;
  SendParameter(ctx, stream, int32_t(slot), int32_t(position), value);
  return 0;
}

// Here the slot works out the value from a step, where MusicStreamSetEffectParameter takes it
// directly. The result is again 0 in both cases.
uint32_t MusicStreamResetEffectParameter(rex::PPCContext& ctx, uint32_t stream, uint32_t slot, uint32_t position,
                                         float step) {
  const uint32_t slots = Slots(stream);
  if (EffectSlotIsActive(ctx, slots, int32_t(slot)) == 0) return 0;
  const float value = EffectParameterStepValue(ctx, slots, int32_t(slot), int32_t(position), step);
  SendParameter(ctx, stream, int32_t(slot), int32_t(position), value);
  return 0;
}

// Returns the record to its unloaded state and gives back what it owns. The folder, fileName and
// bufferIndex fields are not touched.
void MusicStreamReset(rex::PPCContext& ctx, uint32_t stream) {
  rex::Memory& m = *ctx.memory;
  MusicStream* s = View(ctx, stream);
  if (const uint32_t voice = s->voice; voice != 0) {
    // The voice plays from the sample memory, so it is stopped and released before that memory is
    // freed.
    console::AudVoiceStopLocked(ctx, voice);
    console::AudObjectReleaseLocked(ctx, voice);
    View(ctx, stream)->voice = 0;
  }
  if (const uint32_t data = View(ctx, stream)->sampleData; data != 0) console::SysPhysicalFree(ctx, data);
  s = View(ctx, stream);
  for (auto& w : s->loopInfo) w = 0;
  // This also wipes the chain address in the voice record, which Load writes again.
  for (auto& b : s->voiceDesc) b = 0;
  s->loaded = 0;
  s->paused = 0;
  s->loopCount = 0;
  s->sampleData = 0;
  s->dataBytes = 0;
  s->startSample = 0;
  s->wrapped = 0;
  s->frequencyRatio = Neutral(m);
  s->samplesPlayed = 0;
  s->prevSamplesPlayed = 0;
  s->position = 0;
  s->prevPosition = 0;
  s->volume = image::Read(m, image::kSoundUnitValue);
  console::StringAssign(ctx, stream + offsetof(MusicStream, name), "");
  const uint32_t slots = Slots(stream);
  // With each slot registered again, the next MusicStreamCreateVoice sets up slot 0 instead of
  // returning early.
  for (int32_t i = 0; i < EffectSlotCount(ctx, slots); ++i) EffectSlotSetRegistered(ctx, slots, i, 1);
}

// The whole file's length without the song time corrections: 4800000 samples at 48000 give 100
// seconds. The division is reached only for a loaded stream, and Load refuses a sample rate of 0.
float MusicStreamGetLength(rex::PPCContext& ctx, uint32_t stream) {
  const MusicStream* s = View(ctx, stream);
  if (s->loaded == 0 || s->voice == 0) return Neutral(*ctx.memory);
  return float(uint32_t(s->loopInfo[kLengthWord])) / float(uint32_t(s->loopInfo[kSampleRateWord]));
}

// Uses the running sample count, which keeps growing while the music loops.
float SongTimeSeconds(rex::PPCContext& ctx, uint32_t stream) {
  return SongSeconds(ctx, stream, View(ctx, stream)->samplesPlayed);
}

// Uses the position folded into the loop region, so this time jumps back when the loop repeats.
float SongPositionSeconds(rex::PPCContext& ctx, uint32_t stream) {
  return SongSeconds(ctx, stream, View(ctx, stream)->position);
}

// The two texts are joined as they are, with no separator put between them, so the folder text has
// to end with its own.
void MusicStreamBuildPath(rex::PPCContext& ctx, uint32_t out, uint32_t folder, uint32_t path) {
  const rex::Memory& m = *ctx.memory;
  console::StringAssign(ctx, out, console::StringRead(m, folder) + console::StringRead(m, path));
}

// Reads the file, copies its loop data, then creates a voice with its buffer submitted but not
// started. The loaded flag is set only near the end, so a failure leaves the stream unloaded. A
// loaded stream is refused with 0 until MusicStreamReset clears the flag.
uint32_t MusicStreamLoad(rex::PPCContext& ctx, uint32_t stream) {
  rex::Memory& m = *ctx.memory;
  if (View(ctx, stream)->loaded == 1) {
    Print(ctx, image::kMusicTextTwiceLoaded);
    return 0;
  }
  View(ctx, stream)->loaded = 0;
  // One stack block holds the file reader, followed directly by the path string.
  rex::StackScope frame(ctx, kXmaFileSize + sizeof(console::PlatformString));
  const uint32_t file = frame.address();
  const uint32_t path = frame.address() + kXmaFileSize;
  m.Fill(file, 0, kXmaFileSize);
  rex::Call(ctx, image::Read(image::kXmaFileConstructEntry), file);
  console::StringInit(ctx, path);
  MusicStreamBuildPath(ctx, path, stream + offsetof(MusicStream, folder), stream + offsetof(MusicStream, name));
  // This address belongs to the path string, so it is good only until that string is destroyed at
  // the end.
  const uint32_t text = console::StringText(m, path);
  Print(ctx, image::kMusicTextLoading, text);

  const uint32_t opened = rex::Call<uint32_t>(ctx, image::Read(image::kXmaFileOpenEntry), file, text, 0u);
  if (Failed(opened)) {
    REX_CORE_ERROR("[music] the music file {} {} ({:08X})", m.ReadCString(text), XmaFileFault(m, file), opened);
    Fatal(ctx, image::kMusicFatalOpen, text, opened);
    return 0;
  }
  const uint32_t bytes = m.Read<uint32_t>(file + kXmaFileDataBytes);
  if (bytes == 0) {
    REX_CORE_ERROR("[music] the music file {} holds no data", m.ReadCString(text));
    Fatal(ctx, image::kMusicFatalEmpty, text);
    return 0;
  }
  View(ctx, stream)->dataBytes = bytes;
  const uint32_t data = rex::Call<uint32_t>(ctx, console::addr::kSysPhysicalAlloc, bytes, 0xFFFFFFFFu, 0u, 4u);
  // The address is stored before the read, so MusicStreamReset can free the memory even if a later
  // step fails.
  View(ctx, stream)->sampleData = data;
  if (data == 0) {
    REX_CORE_ERROR("[music] no physical memory for the music file {} ({} bytes)", m.ReadCString(text), bytes);
    Fatal(ctx, image::kMusicFatalMemory);
    return 0;
  }
  const uint32_t read = rex::Call<uint32_t>(ctx, image::Read(image::kXmaFileReadDataEntry), file, 0u, data, bytes, 0u);
  if (Failed(read)) {
    REX_CORE_ERROR("[music] the music file {} cannot be read ({:08X})", m.ReadCString(text), read);
    Fatal(ctx, image::kMusicFatalRead, read);
    return 0;
  }
  const uint32_t xma2 = m.Read<uint32_t>(file + kXmaFileXma2Block);
  // The loop bounds, the length and the sample rate come from this chunk, so the stream cannot be
  // played without it.
  if (xma2 == 0) {
    REX_CORE_ERROR("[music] the music file {} has no XMA2 chunk", m.ReadCString(text));
    Fatal(ctx, image::kMusicFatalNoXma2);
    return 0;
  }
  // A chunk shorter than the loop block leaves the rest of it zero.
  const uint32_t copied = std::min(kLoopInfoBytes, m.Read<uint32_t>(file + kXmaFileXma2Bytes)) & ~3u;
  const uint32_t info = stream + offsetof(MusicStream, loopInfo);
  m.Fill(info, 0, kLoopInfoBytes);
  // The copy goes word by word and the byte count is rounded down to whole words, so a chunk of 7
  // bytes gives one word.
  for (uint32_t at = 0; at < copied; at += 4) m.Write<uint32_t>(info + at, m.Read<uint32_t>(xma2 + at));
  MusicStream* s = View(ctx, stream);
  // The bounds are rounded here once, so the descriptor and the position arithmetic use the same
  // loop: 100000 becomes 99968.
  s->loopInfo[kLoopStartWord] = s->loopInfo[kLoopStartWord] & ~kSamplesAlign;
  s->loopInfo[kLoopEndWord] = s->loopInfo[kLoopEndWord] & ~kSamplesAlign;
  // The rate is the divisor for times and lengths, so 0 is refused before loaded can be set.
  if (s->loopInfo[kSampleRateWord] == 0) {
    REX_CORE_ERROR("[music] the music file {} gives a sample rate of 0", m.ReadCString(text));
    Fatal(ctx, image::kMusicFatalRead, 0u);
    return 0;
  }
  // A wrong format is only logged; the load goes on.
  if (!XmaFileHasXmaFormat(m, file)) {
    REX_CORE_ERROR("[music] the music file {} is not in the XMA format", m.ReadCString(text));
  }
  // This fills the voice record from the file. The lines below set fields in the same record, so
  // they have to follow it.
  rex::Call(ctx, image::Read(image::kXmaFileFillVoiceDescEntry), file, stream + 4);
  s = View(ctx, stream);
  s->effectSlotIndex = 0;
  s->word320 = 0;
  s->voiceDesc[kVoiceInitRecordByte56] = 1;
  m.Write<float>(stream + 4 + kVoiceInitRecordValue, image::Read(m, image::kMusicVoiceRecordValue));
  BuildEffectChain(ctx, Slots(stream), image::Read(image::kMusicLoadChainEntries));
  // The load has its own chain header, table and entries, apart from those of PlayFrom. The table
  // is used as it stands here, where PlayFrom writes its entry first.
  WriteChain(ctx, stream, image::Read(image::kMusicLoadChainHeader), image::kMusicLoadChainTable.address);
  MusicStreamCreateVoice(ctx, stream);
  s = View(ctx, stream);
  const uint32_t voice = s->voice;
  const uint32_t submitted = console::AudVoiceSubmitBufferLocked(ctx, voice, Descriptor(s), 1);
  if (Failed(submitted)) {
    Fatal(ctx, image::kMusicFatalSubmit, submitted);
    return 0;
  }
  // The voice gets its volume but no start call, so the stream stays silent until Resume or
  // PlayFrom.
  console::AudVoiceSetVolumeLocked(ctx, voice, MusicVolume(m, View(ctx, stream)->volume));
  View(ctx, stream)->loaded = 1;
  console::StringDestroy(ctx, path);
  rex::Call(ctx, image::Read(image::kXmaFileCloseEntry), file);
  return 1;
}

// Reads how far the voice has played and works out both the running count and the place within the
// song. While paused, or without a voice, it returns at once and the last values stay.
void MusicStreamUpdatePosition(rex::PPCContext& ctx, uint32_t stream) {
  rex::Memory& m = *ctx.memory;
  MusicStream* s = View(ctx, stream);
  if (s->loaded == 0 || s->voice == 0 || s->paused != 0) return;
  // The flag lasts for one update only, so a caller has to look at it after each call.
  s->wrapped = 0;
  s->prevSamplesPlayed = uint32_t(s->samplesPlayed);
  s->prevPosition = uint32_t(s->position);
  rex::StackScope query(ctx, 16);
  // The word is cleared first, so a query that writes nothing counts as 0 samples played.
  m.Write<uint32_t>(query.address(), 0);
  console::AudVoiceQueryLocked(ctx, s->voice, query.address());
  s = View(ctx, stream);
  // The voice's count starts anew with each voice, so the start sample is added to get a place in
  // the song.
  const uint32_t p = m.Read<uint32_t>(query.address()) + s->startSample;
  s->samplesPlayed = p;
  const int32_t c = s->loopCount;
  const uint32_t start = s->loopInfo[kLoopStartWord];
  const uint32_t end = s->loopInfo[kLoopEndWord];
  const uint32_t length = end - start;
  // Without a loop, or before its start, the position is simply the running count.
  if (c == 0 || p < start) {
    s->position = p;
  } else if (c == -1 || p <= start + (uint32_t(c) + 1) * length) {
    // Loop start equal to loop end: the quotient is taken as 0.
    const uint32_t q = length == 0 ? 0 : (p - start) / length;
    // Finished passes are taken out. With a loop from 1280 to 3840, a count of 7000 has q = 2 and
    // lands on 1880.
    const uint32_t position = start + ((p - start) - q * length);
    s->position = position;
    // A step back counts as a wrap only once the count is past the loop end. In the same loop, a
    // previous position of 3800 and a count of 3900 give 1340 and set the flag.
    if (p > end && position < s->prevPosition) s->wrapped = 1;
  } else {
    // All repeats are over, so their length is subtracted and the song runs on past the loop: with
    // a count of 2 and the same bounds, 10000 becomes 4880.
    s->position = p - uint32_t(c) * length;
  }
}

// Returns 1 only if the voice was running. The voice is kept, so Resume can start it again, and
// the flag freezes the position meanwhile.
uint32_t MusicStreamPause(rex::PPCContext& ctx, uint32_t stream) {
  const MusicStream* s = View(ctx, stream);
  if (s->loaded == 0 || s->voice == 0) return 0;
  const uint32_t voice = s->voice;
  if (!VoiceRunning(ctx, voice, image::kMusicTextPauseState)) return 0;
  console::AudVoiceMethod15Locked(ctx, voice, 0);
  View(ctx, stream)->paused = 1;
  return 1;
}

// An equal ratio or a missing voice makes this do nothing, and in the second case the ratio is not
// remembered.
void MusicStreamSetPitch(rex::PPCContext& ctx, uint32_t stream, float ratio) {
  MusicStream* s = View(ctx, stream);
  if (ratio == float(s->frequencyRatio) || s->voice == 0) return;
  console::AudVoiceSetFrequencyRatioLocked(ctx, s->voice, ratio);
  View(ctx, stream)->frequencyRatio = ratio;
}

// Judges by the position of the last update. In an endless loop whose end lies above its start,
// the position stays below the loop end.
uint32_t MusicStreamAtEnd(rex::PPCContext& ctx, uint32_t stream) {
  const MusicStream* s = View(ctx, stream);
  return s->loaded != 0 && s->voice != 0 && s->position >= s->loopInfo[kLengthWord];
}

// Tests the position before the latest update, with both bounds excluded: for a loop from 1280 to
// 3840, 1280 itself gives 0. A loop count of 0 always gives 1 once a voice is loaded.
uint32_t MusicStreamInLoop(rex::PPCContext& ctx, uint32_t stream) {
  const MusicStream* s = View(ctx, stream);
  if (s->loaded == 0 || s->voice == 0) return 0;
  if (s->loopCount == 0) return 1;
  const uint32_t previous = s->prevPosition;
  return previous > s->loopInfo[kLoopStartWord] && previous < s->loopInfo[kLoopEndWord];
}

// Does the same as MusicStreamReset, as a function of its own so that it can be registered under a
// second entry.
void MusicStreamResetEntry(rex::PPCContext& ctx, uint32_t stream) { MusicStreamReset(ctx, stream); }

// Stores the full text as name, which Load appends to the folder, and the bare file name as
// fileName: music/song.xma gives song. It belongs between Reset, which empties name, and Load.
void FormatPathString(rex::PPCContext& ctx, uint32_t stream, uint32_t text) {
  rex::Memory& m = *ctx.memory;
  console::StringAssignCStr(ctx, stream + offsetof(MusicStream, name), text);
  rex::StackScope name(ctx, console::kCrtMaxPath);
  m.Fill(name.address(), 0, console::kCrtMaxPath);
  // The zeros stand for the drive, directory and extension, which are not wanted.
  console::CrtSplitPath(ctx, text, 0, 0, name.address(), 0);
  console::StringAssignCStr(ctx, stream + offsetof(MusicStream, fileName), name.address());
}

void RegisterMusicStreamFunctions(rex::FunctionTable& table) {
  RegisterEntry<&MusicStreamInLoop>(table, image::kMusicStreamInLoopEntry);
  RegisterEntry<&MusicStreamUpdatePosition>(table, image::kMusicStreamUpdatePositionEntry);
  RegisterEntry<&SongPositionSeconds>(table, image::kSongPositionSecondsEntry);
  RegisterEntry<&SongTimeSeconds>(table, image::kSongTimeSecondsEntry);
  RegisterEntry<&MusicStreamGetLength>(table, image::kMusicStreamGetLengthEntry);
  RegisterEntry<&MusicStreamSetPitch>(table, image::kMusicStreamSetPitchEntry);
  RegisterEntry<&MusicStreamSetEffectParameter>(table, image::kMusicStreamSetEffectParameterEntry);
  RegisterEntry<&MusicStreamPause>(table, image::kMusicStreamPauseEntry);
  RegisterEntry<&MusicStreamResume>(table, image::kMusicStreamResumeEntry);
  // The two reset entries have similar names: this one leads to the wrapper, and
  // kMusicStreamResetEntry below to MusicStreamReset itself.
  RegisterEntry<&MusicStreamResetEntry>(table, image::kMusicStreamResetEntryEntry);
  RegisterEntry<&FormatPathString>(table, image::kFormatPathStringEntry);
  RegisterEntry<&MusicStreamReset>(table, image::kMusicStreamResetEntry);
  RegisterEntry<&MusicStreamLoad>(table, image::kMusicStreamLoadEntry);
  RegisterEntry<&MusicStreamPlayFrom>(table, image::kMusicStreamPlayFromEntry);
  RegisterEntry<&MusicStreamSetVolume>(table, image::kMusicStreamSetVolumeEntry);
  RegisterEntry<&MusicStreamSetEffectEnabled>(table, image::kMusicStreamSetEffectEnabledEntry);
  RegisterEntry<&MusicStreamResetEffectParameter>(table, image::kMusicStreamResetEffectParameterEntry);
  RegisterEntry<&MusicStreamAtEnd>(table, image::kMusicStreamAtEndEntry);
  RegisterEntry<&MusicStreamCreateVoice>(table, image::kMusicStreamCreateVoiceEntry);
  RegisterEntry<&MusicStreamBuildPath>(table, image::kMusicStreamBuildPathEntry);
  // The XMA reader that the load reaches through the table.
  RegisterEntry<&XmaFileConstruct>(table, image::kXmaFileConstructEntry);
  RegisterEntry<&XmaFileOpen>(table, image::kXmaFileOpenEntry);
  RegisterEntry<&XmaFileReadData>(table, image::kXmaFileReadDataEntry);
  RegisterEntry<&XmaFileFillVoiceDesc>(table, image::kXmaFileFillVoiceDescEntry);
  // Load calls this entry last, after the samples and loop data have been copied out of the
  // reader.
  RegisterEntry<&XmaFileRelease>(table, image::kXmaFileCloseEntry);
}

}  // namespace zt::guest::sound
