// XMA decoding through libavcodec. The decoder is chosen here, in one
// place: "xma1", the form of the game's files (format tag 0x0165); a
// player's own files may show that they want "xma2".
#include <cmath>
#include <cstring>
#include <mutex>

#include "console/audio/xma.h"
#include "runtime/rex/logging.h"

#ifdef ZT_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}
#endif

namespace zt::console::audio {

#ifdef ZT_HAVE_LIBAVCODEC
namespace {

constexpr const char* kDecoderName = "xma1";

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

class LibavXmaDecoder : public XmaDecoder {
 public:
  ~LibavXmaDecoder() override {
    if (failures_ != 0) REX_CORE_WARN("[audio] {} XMA packets of a voice did not decode (played as silence)", failures_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }

  bool Open(const std::vector<XmaStream>& streams, std::string* error) {
    streams_ = streams;
    opened_ = false;
    avcodec_free_context(&context_);
    const AVCodec* codec = avcodec_find_decoder_by_name(kDecoderName);
    if (codec == nullptr) {
      *error = std::string("libavcodec has no ") + kDecoderName + " decoder";
      return false;
    }
    context_ = avcodec_alloc_context3(codec);
    if (!packet_) packet_ = av_packet_alloc();
    if (!frame_) frame_ = av_frame_alloc();
    if (!context_ || !packet_ || !frame_) {
      *error = "out of memory";
      return false;
    }
    uint32_t channels = 0;
    for (const XmaStream& s : streams) channels += s.channels;
    channels_ = channels;
    context_->sample_rate = static_cast<int>(streams.empty() ? 48000 : streams[0].rate);
    av_channel_layout_default(&context_->ch_layout, static_cast<int>(channels));
    context_->block_align = static_cast<int>(kXmaPacketBytes);
    // The file's format record less its format tag and sample size: encode
    // options, largest skip, stream count, loop count, version, then 20
    // bytes per stream (bytes per second, rate, loop start and end,
    // subframe data, channels, channel mask), little-endian.
    const size_t size = 8 + 20 * streams.size();
    context_->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context_->extradata == nullptr) {
      *error = "out of memory";
      return false;
    }
    context_->extradata_size = static_cast<int>(size);
    uint8_t* e = context_->extradata;
    PutLe16(e + 4, static_cast<uint32_t>(streams.size()));
    for (size_t i = 0; i < streams.size(); ++i) {
      uint8_t* s = e + 8 + 20 * i;
      PutLe32(s, streams[i].rate * streams[i].channels * 2);
      PutLe32(s + 4, streams[i].rate);
      s[17] = static_cast<uint8_t>(streams[i].channels);
      PutLe16(s + 18, streams[i].channels == 2 ? 3u : 4u);
    }
    if (int r = avcodec_open2(context_, codec, nullptr); r < 0) {
      char text[128];
      av_strerror(r, text, sizeof(text));
      *error = std::string("cannot open the ") + kDecoderName + " decoder: " + text;
      return false;
    }
    opened_ = true;
    return true;
  }

  // A fresh decoder: flushing one that has been drained does not bring
  // the XMA decoder back reliably.
  void Reset() override {
    // One that has taken nothing since it was opened is fresh already
    // (a voice's first start resets it), and opening costs tables.
    if (!used_ && opened_) return;
    used_ = false;
    std::string error;
    if (!Open(streams_, &error)) REX_CORE_ERROR("[audio] the XMA decoder cannot start again: {}", error);
  }

  bool Decode(const uint8_t* data, uint32_t size, std::vector<float>& out) override {
    if (context_ == nullptr) return false;
    used_ = true;
    av_packet_unref(packet_);
    if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    if (avcodec_send_packet(context_, packet_) < 0) {
      ++failures_;
      return false;
    }
    Receive(out);
    return true;
  }

  void Finish(std::vector<float>& out) override {
    if (context_ == nullptr) return;
    used_ = true;
    if (avcodec_send_packet(context_, nullptr) == 0) Receive(out);
  }

  void Receive(std::vector<float>& out) {
    while (avcodec_receive_frame(context_, frame_) == 0) {
      const int n = frame_->nb_samples;
      const uint32_t got = static_cast<uint32_t>(frame_->ch_layout.nb_channels);
      if (frame_->format == AV_SAMPLE_FMT_FLTP && got >= channels_) {
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) * channels_);
        for (int i = 0; i < n; ++i) {
          for (uint32_t c = 0; c < channels_; ++c) {
            float v = reinterpret_cast<const float*>(frame_->extended_data[c])[i];
            out[at + static_cast<size_t>(i) * channels_ + c] = std::isfinite(v) ? v : 0.0f;
          }
        }
      }
      av_frame_unref(frame_);
    }
  }

  // libavcodec accounts for the decoder's delay itself.
  uint32_t startup_delay() const override { return 0; }
  // Its output trails the packets fed and drops a frame after a start, so
  // a restart in the middle cannot be numbered from the index.
  bool restarts_at_packets() const override { return false; }
  const char* name() const override { return kDecoderName; }

 private:
  std::vector<XmaStream> streams_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  uint32_t channels_ = 0;
  uint64_t failures_ = 0;
  bool opened_ = false;
  bool used_ = false;  // packets or a finish taken since the last open
};

}  // namespace

std::unique_ptr<XmaDecoder> MakeXmaDecoder(const std::vector<XmaStream>& streams, std::string* error) {
  static std::once_flag logged;
  std::call_once(logged, [] {
    // The decoder's own messages about damaged data would flood the log;
    // a packet that does not decode is silence.
    av_log_set_level(AV_LOG_FATAL);
    REX_CORE_INFO("[audio] XMA voices decode with libavcodec's {} decoder", kDecoderName);
  });
  auto decoder = std::make_unique<LibavXmaDecoder>();
  if (!decoder->Open(streams, error)) return nullptr;
  return decoder;
}
#else
std::unique_ptr<XmaDecoder> MakeXmaDecoder(const std::vector<XmaStream>&, std::string* error) {
  *error = "built without libavcodec";
  return nullptr;
}
#endif

}  // namespace zt::console::audio
