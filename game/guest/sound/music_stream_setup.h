#pragma once
// The song's music stream record and the two steps of its preparation that
// the start-up resources call: the audio effect slots (effect_slots.h) and
// the reset to the empty stream (music_stream.h).
#include <cstddef>
#include <cstdint>

#include "console/crt/platform_string.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

using rex::be;

// The music voice's effect slots.
struct AudioEffectSlotTable {
  be<uint32_t> slots[10];  // +0: slot records (144 bytes each)
  be<int32_t> count;       // +40
};
static_assert(sizeof(AudioEffectSlotTable) == 44);
inline constexpr uint32_t kAudioEffectSlotSize = 144;
inline constexpr uint32_t kMusicEffectSlotCount = 3;

struct MusicStream {
  be<uint32_t> voice;                 // +0
  uint8_t voiceDesc[92];              // +4
  be<uint32_t> sampleData;            // +96: physical memory, 0 when none
  console::PlatformString name;       // +100: the song being played
  console::PlatformString fileName;   // +128
  console::PlatformString folder;     // +156
  uint8_t loaded;                     // +184
  uint8_t paused;                     // +185
  uint8_t pad186[2];
  be<int32_t> loopCount;              // +188
  uint8_t wrapped;                    // +192
  uint8_t pad193[3];
  be<uint32_t> samplesPlayed;         // +196
  be<uint32_t> prevSamplesPlayed;     // +200
  be<uint32_t> position;              // +204
  be<uint32_t> prevPosition;          // +208
  be<float> frequencyRatio;           // +212
  be<float> volume;                   // +216
  be<uint32_t> startSample;           // +220
  be<uint32_t> dataBytes;             // +224
  be<uint32_t> loopInfo[9];           // +228
  be<uint32_t> bufferIndex;           // +264
  AudioEffectSlotTable effectSlots;   // +268
  uint8_t pad312[4];
  be<uint32_t> effectSlotIndex;       // +316
  be<uint32_t> word320;               // +320
};
static_assert(sizeof(MusicStream) == 324);
static_assert(offsetof(MusicStream, sampleData) == 96);
static_assert(offsetof(MusicStream, name) == 100);
static_assert(offsetof(MusicStream, folder) == 156);
static_assert(offsetof(MusicStream, loaded) == 184);
static_assert(offsetof(MusicStream, frequencyRatio) == 212);
static_assert(offsetof(MusicStream, loopInfo) == 228);
static_assert(offsetof(MusicStream, bufferIndex) == 264);
static_assert(offsetof(MusicStream, effectSlots) == 268);

// Builds the stream's three effect slots into `table`.
void CreateAudioEffectSlots(rex::PPCContext& ctx, uint32_t table);
// Stops the stream: no voice, its sample data freed, its playback fields
// at their defaults and its name empty.
void MusicStreamReset(rex::PPCContext& ctx, uint32_t stream);

void RegisterMusicStreamSetupFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
