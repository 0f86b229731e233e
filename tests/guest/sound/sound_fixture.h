#pragma once
// A console for the sound tests: the data tests' console (a game folder as
// "game:", the damaged-disc error counted) with the audio engine in manual
// mode over the null output, sound files written by the sound-file writer
// into the game's sound folder, and the sound globals set up.
#include <cstdint>
#include <string>
#include <vector>

#include "console/audio/audio.h"
#include "console/audio/engine.h"
#include "console/platform.h"
#include "game/guest/sound/sound_banks.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/data_fixture.h"
#include "tools/sound_file_writer.h"

namespace zt::guest::testing {

class SoundTest : public DataTest {
 protected:
  SoundTest() { sound::SoundGlobalsInit(ctx()); }

  console::audio::Engine& engine() { return console::platform().audio(); }
  void StartEngine(std::string capture = {}) {
    rex::audio::OutputOptions options;
    options.manual = true;
    options.device = "null";
    options.queue_frames = 4;
    options.capture = capture;
    engine().Start(memory(), env().functions(), options);
  }

  void WriteSound(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteGameFile("sound\\" + name, std::string(bytes.begin(), bytes.end()));
  }
  // The console path of a file of the sound folder, on the guest heap.
  uint32_t SoundPath(const std::string& name) { return GuestString("game:\\sound\\" + name); }

  std::vector<console::audio::CallRecord> Calls(const std::string& name) {
    std::vector<console::audio::CallRecord> out;
    for (auto& c : engine().calls()) {
      if (c.name == name) out.push_back(c);
    }
    return out;
  }
};

}  // namespace zt::guest::testing
