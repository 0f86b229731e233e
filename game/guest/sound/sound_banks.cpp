/*
 * Keeps a linked list of sound files in guest memory, each loaded whole the first time its name is
 * asked for. GetSoundBank searches the list and on a miss allocates a record, clears it, has
 * LoadSoundBank fill it and links it last; the name's last three characters choose the wave or the
 * XMA loader. Both loaders read through a reader on the guest stack and end a failure in Refuse,
 * which logs the path before raising the fatal error. Apart from that, AudioClientCreateOnce sets
 * up the mix globals and then registers the audio client, with a global as its guard.
 */
#include "game/guest/sound/sound_banks.h"

#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "console/audio/audio.h"
#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "console/sys/physical.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

constexpr uint32_t kPathBytes = 1024;
constexpr uint32_t kAudioClientRegisterRecordSize = 12;

// The damaged-disc error with a message of the registry and up to two
// values; never returns.
template <typename... Args>
void Fatal(rex::PPCContext& ctx, const image::String& text, Args... args) {
  core::GuestText message(ctx, image::Read(*ctx.memory, text));
  rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), message.address(), args...);
}

// Names the bank's file at `path` in the log with why it is refused,
// before the damaged-disc error (whose message names neither).
void LogRefusal(rex::PPCContext& ctx, uint32_t path, std::string_view why) {
  REX_CORE_ERROR("[sound] the sound bank {} {}; the game cannot go on", ctx.memory->ReadCString(path), why);
}

template <typename... Args>
void Refuse(rex::PPCContext& ctx, uint32_t path, std::string_view why, const image::String& text, Args... args) {
  // The log line has to come first, since Fatal does not come back. The extra values go only to
  // the game's message; the log has its own reason text.
  LogRefusal(ctx, path, why);
  Fatal(ctx, text, args...);
}

// A reader's result for the log.
std::string WithResult(std::string why, uint32_t result) { return fmt::format("{} ({:08X})", why, result); }

// Whether the last three characters of `name` are `extension`, without
// regard to case. A name shorter than three characters has none.
bool EndsIn(rex::PPCContext& ctx, uint32_t name, uint32_t length, const image::String& extension) {
  // The subtraction below is unsigned: a length of 2 would start the compare one byte before the
  // name.
  if (length < 3) return false;
  core::GuestText text(ctx, image::Read(*ctx.memory, extension));
  return console::CrtCompareNoCase(ctx, name + length - 3, text.address()) == 0;
}

void LoadWaveBank(rex::PPCContext& ctx, uint32_t bank, uint32_t path) {
  rex::Memory& m = *ctx.memory;
  rex::StackRecord<WaveFile> reader(ctx);
  WaveFileConstruct(ctx, reader.address());
  uint32_t r = WaveFileOpen(ctx, reader.address(), path);
  if (r != 0) {
    const std::string why = WithResult(WaveFileFault(m, reader.address()), r);
    return Refuse(ctx, path, why, image::kFatalBankWaveOpen, r, path);
  }
  // Read straight into the bank: the record takes at most 40 bytes from +8, so it ends where the
  // data address at +48 begins.
  r = WaveFileReadBlock(ctx, reader.address(), bank + uint32_t(offsetof(SoundBank, format)));
  if (r != 0) {
    return Refuse(ctx, path, WithResult("has a format that cannot be read", r), image::kFatalBankWaveFormat, r,
                  path);
  }
  const uint32_t size = reader->data.size;
  m.View<SoundBank>(bank)->dataBytes = size;
  const uint32_t data = console::OperatorNewArray(ctx, size);
  m.View<SoundBank>(bank)->data = data;
  // The bank's dataBytes is also the count output here, so the length below rests on what the read
  // leaves there and not on the chunk's size as first stored.
  r = WaveFileReadRange(ctx, reader.address(), 0, data, size, bank + uint32_t(offsetof(SoundBank, dataBytes)));
  // A short or failed read would leave the bank playing what the memory
  // held before: it is the damaged-disc error like any other.
  if (r != 0) {
    return Refuse(ctx, path, WithResult("has samples that cannot be read", r), image::kFatalBankWaveRead, r, path);
  }
  SoundBank* b = m.View<SoundBank>(bank);
  // Whole bytes per sample, by integer division: 16 bits give 2. With 176400 bytes at 44100 per
  // second, 2 bytes and 2 channels, the length is 176400 / 44100 / 2 / 2 = 1 second.
  const float bytes_per_sample = float(uint32_t(b->format.bitsPerSample) / 8);
  b->length = float(uint32_t(b->dataBytes)) / float(uint32_t(b->format.samplesPerSec)) / bytes_per_sample /
              float(uint32_t(b->format.channels));
  WaveFileCloseHandle(ctx, reader.address());
}

void LoadXmaBank(rex::PPCContext& ctx, uint32_t bank, uint32_t path) {
  rex::Memory& m = *ctx.memory;
  // SoundBankInit leaves the kind at 0, which is kBankWave, so only this loader has to set it.
  m.View<SoundBank>(bank)->kind = kBankXma;
  rex::StackRecord<XmaFile> reader(ctx);
  XmaFileConstruct(ctx, reader.address());
  uint32_t r = XmaFileOpen(ctx, reader.address(), path, 0);
  if (r != 0) {
    // The reason is worked out from what the open left in the reader, so it is taken before the
    // release.
    const std::string why = WithResult(XmaFileFault(m, reader.address()), r);
    XmaFileRelease(ctx, reader.address());
    return Refuse(ctx, path, why, image::kFatalBankXmaOpen, r, path);
  }
  const uint32_t size = reader->data.size;
  m.View<SoundBank>(bank)->dataBytes = size;
  const uint32_t data = console::SysPhysicalAlloc(ctx, size, 0xFFFFFFFFu, 0, 4);
  m.View<SoundBank>(bank)->data = data;
  // This refusal's message takes no values, so the size asked for appears only in the log.
  if (data == 0) {
    XmaFileRelease(ctx, reader.address());
    return Refuse(ctx, path, fmt::format("gets no physical memory for its {} bytes", size), image::kFatalBankMemory);
  }
  // No count output is passed, so dataBytes keeps the chunk's size.
  r = XmaFileReadData(ctx, reader.address(), 0, data, size, 0);
  // Only a result with the top bit set is a failure: 0x80070026 is negative as a signed word,
  // while a positive code passes.
  if (int32_t(r) < 0) {
    XmaFileRelease(ctx, reader.address());
    return Refuse(ctx, path, WithResult("has data that cannot be read", r), image::kFatalBankXmaRead, r, path);
  }
  const uint32_t xma2 = reader->xma2Block;
  // The nine words are copied from the chunk's block only when it holds
  // them all; a shorter one counts as missing.
  if (xma2 == 0 || reader->xma2.size < sizeof(SoundBank::xma2)) {
    XmaFileRelease(ctx, reader.address());
    return Refuse(ctx, path, "has no whole XMA2 chunk", image::kFatalBankNoXma2, r, path);
  }
  // The voice record's set-up raises the damaged-disc error for a format
  // that is not XMA's.
  if (!XmaFileHasXmaFormat(m, reader.address())) LogRefusal(ctx, path, "is not in the XMA format");
  // The block belongs to the reader and goes with its release, so the bank takes its own copy of
  // the 36 bytes.
  console::CrtMemcpy(ctx, bank + uint32_t(offsetof(SoundBank, xma2)), xma2, sizeof(SoundBank::xma2));
  const uint32_t record = bank + uint32_t(offsetof(SoundBank, voiceRecord));
  XmaFileFillVoiceDesc(ctx, reader.address(), record);
  // Written after the fill, so this value stands whatever the fill puts at +60 of the record.
  m.Write<float>(record + 60, image::Read(m, image::kPlayK06EC));
  const uint32_t samples = m.Read<uint32_t>(bank + uint32_t(offsetof(SoundBank, xma2)) + 24);
  const uint32_t rate = m.Read<uint32_t>(bank + uint32_t(offsetof(SoundBank, xma2)) + 12);
  // Seconds from the copied words at +24 and +12 of the chunk: 96000 samples at a rate of 48000
  // give 2. Unlike the wave length, no channel count or sample width enters.
  m.View<SoundBank>(bank)->length = float(samples) / float(rate);
  XmaFileRelease(ctx, reader.address());
}

}  // namespace

void SoundGlobalsInit(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const float start = image::Read(m, image::kMixParamSentStart);
  for (const image::Address* sent : {&image::kMixParamSent0, &image::kMixParamSent1, &image::kMixParamSent2}) {
    m.Write<float>(image::Read(*sent), start);
  }
  const float option = image::Read(m, image::kMixParamOptionDefault);
  m.Write<float>(image::Read(image::kMixParamOption1), option);
  m.Write<float>(image::Read(image::kMixParamOption2), option);
  m.Write<float>(image::Read(image::kLoopVolumeOption), image::Read(m, image::kLoopVolumeOptionDefault));
  const uint32_t table = image::Read(image::kCueChannelMapTable);
  // Each route takes 8 bytes: input, output, a zero 16-bit word, then the level as a float. Route
  // 2 starts at table + 16 and has its level at table + 20.
  for (uint32_t i = 0; i < image::kCueChannelMapRoutes; ++i) {
    m.Write<uint8_t>(table + 8 * i, image::kCueRoutes[i].input);
    m.Write<uint8_t>(table + 8 * i + 1, image::kCueRoutes[i].output);
    m.Write<uint16_t>(table + 8 * i + 2, 0);
    m.Write<float>(table + 8 * i + 4, image::kCueRoutes[i].level);
  }
}

uint32_t AudioClientRegister(rex::PPCContext& ctx, uint32_t client) {
  rex::StackScope record(ctx, 16);  // the AudioClientRegisterRecord
  rex::Memory& m = *ctx.memory;
  // Byte 3 and the word at +8 are not set below, so they rely on this fill for their zeros.
  m.Fill(record.address(), 0, kAudioClientRegisterRecordSize);
  m.Write<uint8_t>(record.address(), 6);
  m.Write<uint8_t>(record.address() + 1, 5);
  m.Write<uint8_t>(record.address() + 2, 16);
  m.Write<uint32_t>(record.address() + 4, image::Read(image::kAudioClientDescription));
  const uint32_t r = console::AudListUpdateLocked(ctx, record.address());
  if (r != 0) Fatal(ctx, image::kFatalAudioClient, r);
  return client;
}

void AudioClientCreateOnce(rex::PPCContext& ctx) {
  const uint32_t global = image::Read(image::kAudioClientGlobal);
  // The client's address is itself the guard: if the allocation gives 0, the global stays 0 and
  // the next call sets everything up again.
  if (ctx.memory->Read<uint32_t>(global) != 0) return;
  SoundGlobalsInit(ctx);
  const uint32_t client = console::OperatorNew(ctx, 1);
  ctx.memory->Write<uint32_t>(global, client != 0 ? AudioClientRegister(ctx, client) : 0);
}

void SoundBankInit(rex::PPCContext& ctx, uint32_t bank) {
  rex::Memory& m = *ctx.memory;
  m.Write<uint8_t>(bank, 0);
  // Covers +4 to +55 and stops short of the length at +56, which the loaders write.
  m.Fill(bank + 4, 0, 52);   // the name, the format record, the data and its size
  m.Fill(bank + 60, 0, 36);  // the XMA2 words
  m.Fill(bank + 96, 0, 92);  // the voice record
  // The list walks in GetSoundBank stop at a zero here, so a new bank must have it before it is
  // linked.
  m.Write<uint32_t>(bank + uint32_t(offsetof(SoundBank, next)), 0);
}

void LoadSoundBank(rex::PPCContext& ctx, uint32_t bank, uint32_t name) {
  rex::Memory& m = *ctx.memory;
  const uint32_t length = uint32_t(m.ReadCString(name).size());
  // The bank keeps its own copy, since later searches compare against it after the caller's text
  // may be gone.
  const uint32_t copy = console::OperatorNewArray(ctx, length + 1);
  m.View<SoundBank>(bank)->name = copy;
  console::CrtStrcpyS(ctx, copy, length + 1, name);
  rex::StackScope path(ctx, kPathBytes);
  {
    // The two texts are needed only for the formatting and end with this block; the path stays on
    // the guest stack until the loader is done.
    core::GuestText format(ctx, image::Read(m, image::kSoundBankPathFormat));
    core::GuestText folder(ctx, image::Read(m, image::kSoundFolderPath));
    rex::Call<int32_t>(ctx, console::addr::kCrtSprintfS, path.address(), kPathBytes, format.address(),
                       folder.address(), name);
  }
  // The choice rests on the name alone; the file's contents are first looked at by the loader.
  if (EndsIn(ctx, name, length, image::kWaveExtensionText)) {
    LoadWaveBank(ctx, bank, path.address());
  } else if (EndsIn(ctx, name, length, image::kXmaExtensionText)) {
    LoadXmaBank(ctx, bank, path.address());
  } else {
    Refuse(ctx, path.address(), "has neither sound file extension", image::kFatalBankExtension);
  }
}

uint32_t GetSoundBank(rex::PPCContext& ctx, uint32_t name) {
  rex::Memory& m = *ctx.memory;
  const uint32_t list = image::Read(image::kSoundBankList);
  for (uint32_t bank = m.Read<uint32_t>(list); bank != 0; bank = m.View<SoundBank>(bank)->next) {
    if (console::CrtCompareNoCase(ctx, name, m.View<SoundBank>(bank)->name) == 0) return bank;
  }
  const uint32_t bank = console::OperatorNew(ctx, sizeof(SoundBank));
  // The clearing must come before the load, which does not write every field, and the bank is
  // linked only after it, so a search never meets one without a name.
  SoundBankInit(ctx, bank);
  LoadSoundBank(ctx, bank, name);
  // `link` is the address of the word to fill, not of a bank: the list head when the list is
  // empty, otherwise the last bank's next field at +188. An empty list therefore needs no case of
  // its own.
  uint32_t link = list;
  while (m.Read<uint32_t>(link) != 0) link = m.Read<uint32_t>(link) + uint32_t(offsetof(SoundBank, next));
  m.Write<uint32_t>(link, bank);
  return bank;
}

void RegisterSoundBankFunctions(rex::FunctionTable& table) {
  // Ties the game's own entry addresses to these functions, so guest code calling them lands here;
  // the loaders and set-up helpers get no entry.
  table.Register(image::Read(image::kAudioClientCreateOnceEntry), &rex::Thunk<&AudioClientCreateOnce>);
  table.Register(image::Read(image::kGetSoundBankEntry), &rex::Thunk<&GetSoundBank>);
}

}  // namespace zt::guest::sound
