/*
 * Builds RIFF files as byte vectors, from the inside out: a chunk's payload is assembled first,
 * Chunk puts the id and length before it, and Riff wraps the finished chunks. Lengths are
 * therefore taken from real data. The damage functions work afterwards on a finished file and
 * leave its other length fields alone, so that the file contradicts itself.
 */
#include "tools/sound_file_writer.h"

#include <cstring>

#include "tools/xma_packet_writer.h"

namespace zt::tools {
namespace {

void U16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void BE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}
// The length covers the payload alone, without the 8 header bytes, and an odd payload gets no
// filler. `id` must have at least four characters.
void Chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
  out.insert(out.end(), id, id + 4);
  U32(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}
std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // The added 4 is the "WAVE" tag, which the RIFF length includes.
  U32(out, uint32_t(chunks.size() + 4));
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

}  // namespace

// `period` must not be 0. An odd period has the longer half low: 5 gives two frames high and three
// low.
std::vector<int16_t> SquareTone(uint32_t frames, uint32_t period, int16_t amplitude, uint32_t channels) {
  std::vector<int16_t> samples;
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t v = (i % period) < period / 2 ? amplitude : int16_t(-amplitude);
    for (uint32_t c = 0; c < channels; ++c) samples.push_back(v);
  }
  return samples;
}

std::vector<uint8_t> WriteWaveFile(const WaveFileSpec& spec) {
  std::vector<uint8_t> format;
  U16(format, 1);
  U16(format, spec.channels);
  U32(format, spec.rate);
  // Bytes per second, at two bytes a sample: 22050 Hz mono gives 44100.
  U32(format, spec.rate * spec.channels * 2);
  U16(format, spec.channels * 2);
  U16(format, 16);
  // The bytes that follow this field: 22 for a 40-byte format. They are filled with their own
  // positions in the chunk.
  if (spec.format_size >= 18) U16(format, spec.format_size - 18);
  while (format.size() < spec.format_size) format.push_back(uint8_t(format.size()));
  std::vector<uint8_t> chunks;
  Chunk(chunks, "fmt ", format);
  if (spec.wsmp) Chunk(chunks, "wsmp", std::vector<uint8_t>(20, 0));
  if (spec.odd_chunk != 0) Chunk(chunks, "odd ", std::vector<uint8_t>(spec.odd_chunk, 0xAA));
  std::vector<uint8_t> data;
  for (int16_t s : spec.samples) U16(data, uint16_t(s));
  Chunk(chunks, "data", data);
  if (spec.lsmp) Chunk(chunks, "lsmp", std::vector<uint8_t>(12, 0));
  if (spec.chunk_after_data) Chunk(chunks, "LIST", std::vector<uint8_t>(5, 'x'));
  return Riff(chunks);
}

std::vector<uint8_t> WriteXmaFile(const XmaFileSpec& spec) {
  XmaPacketOptions packets;
  packets.stream_channels = spec.stream_channels;
  packets.packets_per_stream = spec.packets_per_stream;
  const std::vector<uint8_t> data = WriteXmaPackets(packets);
  const uint32_t streams = uint32_t(spec.stream_channels.size());
  std::vector<uint8_t> format;
  U16(format, 0x0165);
  U16(format, 16);  // bits per sample
  U16(format, 0);
  U16(format, 0);
  // A declared count changes only this field; the entries below still follow stream_channels.
  U16(format, spec.declared_streams != 0 ? spec.declared_streams : streams);
  format.push_back(0);  // looping
  format.push_back(0);  // encoder version
  for (uint32_t i = 0; i < streams; ++i) {
    U32(format, 0);  // bytes per second
    U32(format, spec.rate);
    U32(format, 0);  // loop start
    U32(format, 0);  // loop end
    format.push_back(0);
    format.push_back(uint8_t(spec.stream_channels[i]));
    U16(format, spec.stream_channels[i] == 2 ? 3 : 4);  // channel mask
  }
  std::vector<uint8_t> chunks;
  Chunk(chunks, "fmt ", format);
  Chunk(chunks, "data", data);
  if (spec.seek) {
    std::vector<uint8_t> seek;
    // One word per 2048 bytes of data, so four packets give 0, 2048, 4096 and 6144.
    for (uint32_t p = 0; p < data.size() / 2048; ++p) BE32(seek, p * 2048);
    Chunk(chunks, "seek", seek);
  }
  if (spec.xma2) {
    // Console byte order: byte 3 the loop count, then loop begin, loop end,
    // the rate, two words, the length and two more.
    std::vector<uint8_t> x = {0, 0, 0, spec.loop_count};
    BE32(x, spec.loop_begin);
    BE32(x, spec.loop_end);
    BE32(x, spec.rate);
    BE32(x, 0);
    BE32(x, 0);
    // The default counts one stream's packets, however many streams there are: 4 packets give
    // 8192.
    BE32(x, spec.length != 0 ? spec.length : spec.packets_per_stream * 4 * 512);
    BE32(x, 0);
    BE32(x, 0);
    Chunk(chunks, "XMA2", x);
  }
  return Riff(chunks);
}

void CutFile(std::vector<uint8_t>& file, size_t size) {
  if (size < file.size()) file.resize(size);
}

// Changes the length field only; no bytes move. Later calls walk by the new length, so chunks
// behind the altered one may no longer be found.
bool SetChunkSize(std::vector<uint8_t>& file, const std::string& id, uint32_t size) {
  // The first chunk starts at 12, after "RIFF", the length and "WAVE". A 16-byte format chunk
  // there puts the next one at 36.
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t n;
    std::memcpy(&n, &file[at + 4], 4);
    if (std::memcmp(&file[at], id.data(), 4) == 0) {
      for (int i = 0; i < 4; ++i) file[at + 4 + i] = uint8_t(size >> (8 * i));
      return true;
    }
    at += 8 + size_t(n);
  }
  return false;
}

void AppendPartialHeader(std::vector<uint8_t>& file, uint32_t bytes) {
  const char header[8] = {'j', 'u', 'n', 'k', 1, 0, 0, 0};
  // Capped at 7, one byte short of a whole chunk header.
  file.insert(file.end(), header, header + (bytes < 8 ? bytes : 7));
}

}  // namespace zt::tools
