/*
 * Writes packets of silent frames bit by bit. WriteXmaPackets zeroes the whole output, then gives
 * each packet its own BitWriter for the header and the frames from PutFrame.
 */
#include "tools/xma_packet_writer.h"

#include <cstddef>

namespace zt::tools {
namespace {

constexpr uint32_t kPacketBytes = 2048;

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out, size_t at) : out_(out), bit_(at * 8) {}
  void Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
      // Bits are only ever set, so the target must start as zeros.
      if ((value >> i) & 1) out_[bit_ / 8] |= uint8_t(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  size_t bit_;
};

constexpr uint32_t kGainBits = 7;
// Must equal the bits PutFrame writes, as a reader finds the next frame by this length: 31 for
// mono, 36 for stereo.
uint32_t FrameBits(uint32_t channels) {
  uint32_t bits = 15 + 3 + kGainBits + 1 + 2 + channels + 2;
  if (channels == 2) bits += 1 + 3;
  return bits;
}

void PutFrame(BitWriter& w, uint32_t channels, bool last, bool wrong_length) {
  // Only the length field changes; the frame's real bits stay the same.
  w.Put(FrameBits(channels) + (wrong_length ? 1 : 0), 15);
  w.Put(1, 1);  // one tile layout
  w.Put(0, 2);  // one subframe of the whole frame
  if (channels == 2) w.Put(0, 1);  // no post-processing transform
  w.Put(0, kGainBits + 1);  // dynamic range gain, no skip
  w.Put(0, 1);  // no extended header
  w.Put(0, 1);  // reserved
  if (channels == 2) {
    w.Put(0, 1);  // no escape
    w.Put(1, 1);  // a pair ...
    w.Put(0, 1);  // ... not transformed
  }
  w.Put(0, channels);  // no coefficients
  w.Put(0, 1);         // padding
  w.Put(last ? 0 : 1, 1);
}

}  // namespace

std::vector<uint8_t> WriteXmaPackets(const XmaPacketOptions& o) {
  const uint32_t streams = static_cast<uint32_t>(o.stream_channels.size());
  const uint32_t packets = streams * o.packets_per_stream;
  std::vector<uint8_t> out(static_cast<size_t>(packets) * kPacketBytes, 0);
  for (uint32_t p = 0; p < packets; ++p) {
    // Packets go to the streams in turn. With two streams, packets 0 and 1 carry sequence number 0
    // and packet 2 carries 1; the number wraps after 15.
    const uint32_t channels = o.stream_channels[p % streams];
    BitWriter w(out, static_cast<size_t>(p) * kPacketBytes);
    w.Put((p / streams) & 0xF, 4);
    w.Put(0, 2);
    w.Put(0, 15);
    w.Put(0, 3);
    w.Put(streams - 1, 8);
    // The header's 32 bits and all frames must fit in the packet's 16384 bits.
    for (uint32_t f = 0; f < o.frames_per_packet; ++f) {
      PutFrame(w, channels, f + 1 == o.frames_per_packet, o.wrong_frame_length && p == 0 && f == 0);
    }
  }
  if (o.cut_last_packet_to != 0 && o.cut_last_packet_to < kPacketBytes && packets > 0) {
    out.resize(out.size() - kPacketBytes + o.cut_last_packet_to);
  }
  return out;
}

}  // namespace zt::tools
