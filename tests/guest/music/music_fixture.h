#pragma once
// A console for the music stream's tests: the data console with the audio
// engine in manual mode (a scripted XMA decoder: each 2048-byte packet is
// {u16 count, u32 first sample} and yields those samples, channel c of
// sample s being (s + 1) * (c + 1) / 2^20), a plain XMA file reader at the
// reader's entries, and the game's music stream built and reset.
#include <cstdint>
#include <string>

#include "console/audio/engine.h"
#include "game/guest/sound/effect_slots.h"
#include "game/guest/sound/music_stream.h"
#include "game/guest/sound/sound_services.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::testing {

// A synthetic music file.
struct MusicFile {
  uint16_t tag = 0x0165;
  uint32_t rate = 48000;
  uint32_t channels = 2;
  uint32_t packets = 16;
  uint32_t per_packet = 1024;
  uint32_t loop_start = 0;
  uint32_t loop_end = 0;
  uint32_t length = 0;  // 0: every sample
  uint32_t xma2_bytes = 36;  // 0: no "XMA2" chunk
  bool data = true;
};
std::string BuildMusicFile(const MusicFile& f);
float SampleValue(uint32_t sample, uint32_t channel = 0);

class MusicTest : public DataTest {
 protected:
  MusicTest();

  console::audio::Engine& engine();
  sound::MusicStream* S() const { return memory().View<sound::MusicStream>(stream); }
  uint32_t slots() const { return stream + uint32_t(offsetof(sound::MusicStream, effectSlots)); }
  sound::AudioEffectSlot* Slot(uint32_t i) const;
  sound::AudioEffectParameter* Param(uint32_t slot, uint32_t p) const;
  // Writes the file below "game:\music\" and loads it into the stream.
  uint32_t Load(const MusicFile& f, const std::string& name = "song.xma");
  // The operations of the audio library called since the last clear.
  std::vector<std::string> AudioCalls();
  size_t AudioCount(const std::string& name);

  uint32_t stream = 0;
};

}  // namespace zt::guest::testing
