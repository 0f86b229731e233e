#pragma once
// Writes the game's RIFF sound files for tests and the synthetic game copy:
// WAVE files of 16-bit PCM and XMA files (the packet writer's silent
// packets), with ways to damage them. Chunks follow each other with no pad
// byte, as the game's reader walks them.
#include <cstdint>
#include <string>
#include <vector>

namespace zt::tools {

struct WaveFileSpec {
  uint32_t channels = 1;
  uint32_t rate = 22050;
  std::vector<int16_t> samples;  // interleaved
  uint32_t format_size = 16;     // the "fmt " chunk: 16, 18 or 40 bytes
  bool wsmp = false, lsmp = false;
  uint32_t odd_chunk = 0;          // bytes of a chunk "odd " before "data" (odd sizes show the no-pad rule)
  bool chunk_after_data = false;   // a "LIST" chunk after "data"
};

struct XmaFileSpec {
  std::vector<uint32_t> stream_channels{1};
  uint32_t rate = 48000;
  uint32_t packets_per_stream = 4;
  bool seek = true;
  bool xma2 = true;
  uint8_t loop_count = 0;  // the "XMA2" chunk's byte 3
  uint32_t loop_begin = 0, loop_end = 0;
  uint32_t length = 0;         // samples; 0: what the packets hold
  uint32_t declared_streams = 0;  // the stream count written; 0: the entries written
};

// Tones: `frames` frames of a square wave of `period` frames at `amplitude`.
std::vector<int16_t> SquareTone(uint32_t frames, uint32_t period, int16_t amplitude, uint32_t channels = 1);

std::vector<uint8_t> WriteWaveFile(const WaveFileSpec& spec);
std::vector<uint8_t> WriteXmaFile(const XmaFileSpec& spec);

// Damage: the file cut to `size` bytes; the size field of the first chunk
// `id` set to `size`; a partial chunk header of `bytes` (1..7) appended.
void CutFile(std::vector<uint8_t>& file, size_t size);
bool SetChunkSize(std::vector<uint8_t>& file, const std::string& id, uint32_t size);
void AppendPartialHeader(std::vector<uint8_t>& file, uint32_t bytes);

}  // namespace zt::tools
