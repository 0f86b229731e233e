#pragma once
// The game's audio client and its sound banks. A bank is one sound file,
// read whole into memory once at start-up and kept for the life of the
// program: a WAVE file of 16-bit PCM (its samples turned to the console's
// byte order) or an XMA file (its data in physical memory with the voice
// record its voices are made from). A name asked again, in any letter
// case, is the bank loaded first. Every failure is the damaged-disc error.
#include <cstddef>
#include <cstdint>

#include "game/guest/sound/riff_files.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

using rex::be;

inline constexpr uint8_t kBankWave = 0;
inline constexpr uint8_t kBankXma = 1;

struct SoundBank {
  uint8_t kind;               // +0: kBankWave or kBankXma
  uint8_t pad1[3];
  be<uint32_t> name;          // +4: its own copy of the name it was loaded under
  WaveFormatRecord format;    // +8: WAVE: the file's format
  be<uint32_t> data;          // +48: WAVE: operator new[]; XMA: physical memory
  be<uint32_t> dataBytes;     // +52
  be<float> length;           // +56: seconds
  uint8_t xma2[36];           // +60: XMA: the "XMA2" chunk's first nine words as in the file
  uint8_t voiceRecord[92];    // +96: XMA: the record its voices are made from
  be<uint32_t> next;          // +188: the next bank of the list
};
static_assert(sizeof(SoundBank) == 192);
static_assert(offsetof(SoundBank, name) == 4);
static_assert(offsetof(SoundBank, format) == 8);
static_assert(offsetof(SoundBank, data) == 48);
static_assert(offsetof(SoundBank, length) == 56);
static_assert(offsetof(SoundBank, xma2) == 60);
static_assert(offsetof(SoundBank, voiceRecord) == 96);
static_assert(offsetof(SoundBank, next) == 188);

// Sets up the sound globals of console memory: the mix parameters' sent
// values and options, the loop volume option and the cue channel map.
// Runs once, with the audio client's creation.
void SoundGlobalsInit(rex::PPCContext& ctx);
// Creates and registers the game's audio client once.
void AudioClientCreateOnce(rex::PPCContext& ctx);
// Registers `client` with the audio engine; answers it.
uint32_t AudioClientRegister(rex::PPCContext& ctx, uint32_t client);
// Clears a new bank's fields (its length excepted).
void SoundBankInit(rex::PPCContext& ctx, uint32_t bank);
// Fills `bank` from the file its name gives.
void LoadSoundBank(rex::PPCContext& ctx, uint32_t bank, uint32_t name);
// `name`: a zero-terminated text. Never 0.
uint32_t GetSoundBank(rex::PPCContext& ctx, uint32_t name);

void RegisterSoundBankFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
