// Fuzzes the click sounds' WAV reader: any bytes as a calibration sound
// file. Whatever the chunks claim, the result is at most a quarter second
// and the reader stays inside the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/src/metronome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("click_wave_fuzz_" + std::to_string(getpid()) + ".wav");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const std::vector<float> samples = ztr::ReadWaveFile(file);
  if (samples.size() > ztr::internal::kMaxSoundSamples) std::abort();
  return 0;
}
