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

#include "fuzz/temp_path.h"
#include "game/src/metronome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ProcessTempPath holder("click_wave_fuzz");
  const std::filesystem::path& file = holder.path();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const std::vector<float> samples = ztr::ReadWaveFile(file);
  if (samples.size() > ztr::internal::kMaxSoundSamples) std::abort();
  return 0;
}
