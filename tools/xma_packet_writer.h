#pragma once
// XMA test data: 2048-byte packets for one to six streams of one or two
// channels, holding frames of 512 samples that code no coefficients (they
// decode to silence). Sound content cannot be made: there is no encoder.
//
// Bit layout, most significant bit first:
//   packet header (32 bits): sequence number (4), 2 unused bits, the bits
//     at the packet's start that end the previous frame (15; here 0),
//     3 metadata bits, the packets to skip before this stream's next one
//     (8; with packets dealt to the streams in turn: streams - 1).
//   frame: its length in bits (15, the length field included), then
//     tiles: 1 (one layout for all channels), 2 bits of subframe length
//       shift (0: one subframe of 512),
//     stereo only: 1 bit no post-processing transform,
//     8 zero bits: the dynamic range gain and no start/end skip,
//     the subframe: 1 bit no extended header, 1 reserved bit 0,
//       stereo only: 1 bit no channel transform escape, then "1", "0" (a
//       channel pair that is not transformed),
//       1 bit per channel: no coefficients,
//     1 bit of padding, and the last bit: 1 when another frame follows in
//     the packet.
//   The rest of a packet after its last frame is zero.
#include <cstdint>
#include <vector>

namespace zt::tools {

struct XmaPacketOptions {
  std::vector<uint32_t> stream_channels{1};  // one to six streams of 1 or 2
  uint32_t packets_per_stream = 4;
  uint32_t frames_per_packet = 4;
  bool wrong_frame_length = false;  // the first frame's length field is one too many
  uint32_t cut_last_packet_to = 0;  // bytes kept of the last packet (0: whole)
};

std::vector<uint8_t> WriteXmaPackets(const XmaPacketOptions& options);

}  // namespace zt::tools
