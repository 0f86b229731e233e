/*
 * Builds small synthetic music files and serves them to the game's music stream through host
 * functions registered at the guest reader's entries. Load writes the bytes from BuildMusicFile
 * into the game folder and starts the stream's load. XmaOpen reads them through the console's file
 * calls, locates the chunks and keeps the bytes in g_files under the guest address of the reader
 * object. XmaReadData and XmaFillVoiceDesc look that entry up, so they need a successful open
 * first, and XmaClose drops it. The packets carry their own sample numbers, which Scripted turns
 * into values a test can predict.
 */
#include "tests/guest/music/music_fixture.h"

#include <map>
#include <mutex>
#include <vector>

#include "console/audio/xma.h"
#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "console/platform.h"
#include "console/sys/files.h"
#include "console/sys/system.h"
#include "game/guest/core/guest_call.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::testing {
namespace {

void Le16(std::string& s, uint16_t v) { s.push_back(char(v)), s.push_back(char(v >> 8)); }
void Le32(std::string& s, uint32_t v) { Le16(s, uint16_t(v)), Le16(s, uint16_t(v >> 16)); }
void Be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
}
// No pad byte follows an odd-sized body. FindChunk steps by the same unpadded size, so the two
// must change together.
void Chunk(std::string& out, const char* id, const std::string& body) {
  out.append(id, 4);
  Le32(out, uint32_t(body.size()));
  out += body;
}

struct Scripted : console::audio::XmaDecoder {
  explicit Scripted(uint32_t channels) : channels(channels) {}
  void Reset() override {}
  bool Decode(const uint8_t* p, uint32_t, std::vector<float>& out) override {
    // With the default file the second packet starts 04 00 00 00 04 00, so it yields samples 1024
    // to 2047, interleaved by channel.
    const uint32_t n = uint32_t(p[0]) << 8 | p[1];
    const uint32_t first = uint32_t(p[2]) << 24 | uint32_t(p[3]) << 16 | uint32_t(p[4]) << 8 | p[5];
    for (uint32_t k = 0; k < n; ++k) {
      for (uint32_t c = 0; c < channels; ++c) out.push_back(SampleValue(first + k, c));
    }
    return true;
  }
  void Finish(std::vector<float>&) override {}
  uint32_t startup_delay() const override { return 0; }
  // Decode keeps no state between packets, so decoding can begin at any of them.
  bool restarts_at_packets() const override { return true; }
  const char* name() const override { return "scripted"; }
  uint32_t channels;
};

// The plain reader: the file's bytes are kept on the host by XmaFile.
struct Opened {
  std::string bytes;
  size_t data = 0, data_size = 0, fmt = 0;
};
std::mutex g_mutex;
std::map<uint32_t, Opened> g_files;

// Walks the chunks after the 12 bytes of "RIFF", size and "WAVE". The result is the payload's
// offset, which is at least 20, so 0 can mean "absent"; *size is then left as it was.
size_t FindChunk(const std::string& b, const char* id, size_t* size) {
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t n = uint8_t(b[at + 4]) | uint8_t(b[at + 5]) << 8 | uint8_t(b[at + 6]) << 16 |
                       uint32_t(uint8_t(b[at + 7])) << 24;
    if (b.compare(at, 4, id) == 0) {
      *size = n;
      return at + 8;
    }
    at += 8 + n;
  }
  return 0;
}

void XmaConstruct(rex::PPCContext& ctx, uint32_t file) {
  ctx.memory->Fill(file, 0, sound::kXmaFileSize);
  // Marks "no open handle" for XmaClose, and has to follow the fill, which would clear it.
  ctx.memory->Write<uint32_t>(file, 0xFFFFFFFF);
}

uint32_t XmaOpen(rex::PPCContext& ctx, uint32_t file, uint32_t path, uint32_t) {
  rex::Memory& m = *ctx.memory;
  const uint32_t h = console::SysCreateFile(ctx, path, console::kGenericRead, 1, 0, console::kOpenExisting, 0, 0);
  if (h == console::kInvalidFileHandle) return 0x80070003;
  // Stored before the chunks are checked, so that XmaClose can still close the handle when the
  // open fails further down.
  m.Write<uint32_t>(file, h);
  const uint32_t size = console::SysGetFileSize(ctx, h, 0);
  const uint32_t buffer = console::OperatorNew(ctx, size + 4);
  console::SysReadFile(ctx, h, buffer, size, 0, 0);
  Opened o;
  o.bytes.resize(size);
  m.ReadBytes(buffer, o.bytes.data(), size);
  console::OperatorDelete(ctx, buffer);
  size_t fmt_size = 0, seek_size = 0, xma2_size = 0;
  o.fmt = FindChunk(o.bytes, "fmt ", &fmt_size);
  o.data = FindChunk(o.bytes, "data", &o.data_size);
  const size_t seek = FindChunk(o.bytes, "seek", &seek_size);
  const size_t xma2 = FindChunk(o.bytes, "XMA2", &xma2_size);
  // A missing "XMA2" chunk or an empty "data" chunk passes here; the first leaves the two XMA2
  // fields as XmaConstruct zeroed them.
  if (o.fmt == 0 || o.data == 0 || seek == 0) return 0x80070002;
  m.Write<uint32_t>(file + sound::kXmaFileDataBytes, uint32_t(o.data_size));
  if (xma2 != 0) {
    const uint32_t block = console::OperatorNew(ctx, uint32_t(xma2_size) + 4);
    m.WriteBytes(block, o.bytes.data() + xma2, uint32_t(xma2_size));
    m.Write<uint32_t>(file + sound::kXmaFileXma2Bytes, uint32_t(xma2_size));
    m.Write<uint32_t>(file + sound::kXmaFileXma2Block, block);
  }
  std::lock_guard lock(g_mutex);
  g_files[file] = std::move(o);
  return 0;
}

uint32_t XmaReadData(rex::PPCContext& ctx, uint32_t file, uint32_t offset, uint32_t dest, uint32_t count, uint32_t) {
  std::lock_guard lock(g_mutex);
  const Opened& o = g_files.at(file);
  // Cuts the read to what is left of the chunk: of 32768 bytes, 4096 asked for at offset 30720
  // give 2048. The caller is not told the shorter count.
  const uint32_t n = std::min<uint32_t>(count, uint32_t(o.data_size) - offset);
  ctx.memory->WriteBytes(dest, o.bytes.data() + o.data + offset, n);
  return 0;
}

void XmaFillVoiceDesc(rex::PPCContext& ctx, uint32_t file, uint32_t desc) {
  Opened o;
  {
    // The entry is copied out so that the mutex is not held during the guest call below.
    std::lock_guard lock(g_mutex);
    o = g_files.at(file);
  }
  auto u8 = [&](size_t at) { return uint32_t(uint8_t(o.bytes[o.fmt + at])); };
  auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (u16(0) != 0x0165) {
    rex::Call(ctx, image::Read(image::kRaiseFatalErrorEntry), 0u);
    return;
  }
  rex::Memory& m = *ctx.memory;
  m.Fill(desc, 0, 92);
  m.Write<uint8_t>(desc, 4);
  const uint32_t streams = u16(8);
  m.Write<uint8_t>(desc + 4, uint8_t(streams));
  for (uint32_t i = 0; i < streams; ++i) {
    // Turns the 20-byte stream records that start at offset 12 of "fmt " into 8-byte entries from
    // desc + 8: the rate first, then the channel count.
    m.Write<uint32_t>(desc + 8 + 8 * i, u32(12 + 20 * i + 4));
    m.Write<uint8_t>(desc + 12 + 8 * i, uint8_t(u8(12 + 20 * i + 17)));
  }
  m.Write<uint8_t>(desc + 59, 1);
  m.Write<uint32_t>(desc + 72, image::kMusicOutputList.address);
}

void XmaClose(rex::PPCContext& ctx, uint32_t file) {
  const uint32_t h = ctx.memory->Read<uint32_t>(file);
  // The handle is reset below, so a second close finds the marker and closes nothing.
  if (h != 0xFFFFFFFF) console::SysCloseHandle(ctx, h);
  ctx.memory->Write<uint32_t>(file, 0xFFFFFFFF);
  std::lock_guard lock(g_mutex);
  g_files.erase(file);
}

}  // namespace

// Sample 0 already gives 1/2^20 rather than 0, so it differs from silence, and dividing by a power
// of two adds no rounding error here.
float SampleValue(uint32_t sample, uint32_t channel) { return float(sample + 1) * float(channel + 1) / 1048576.0f; }

std::string BuildMusicFile(const MusicFile& f) {
  std::string fmt;
  // XmaFillVoiceDesc reads this layout back by offset: tag at 0, stream count at 8, rate at 16,
  // channel count at 29. A field added or resized here shifts them.
  Le16(fmt, f.tag);
  Le16(fmt, 16);
  Le16(fmt, 0);
  Le16(fmt, 0);
  Le16(fmt, 1);
  fmt.push_back(0);
  fmt.push_back(4);
  Le32(fmt, 0);
  Le32(fmt, f.rate);
  Le32(fmt, f.loop_start);
  Le32(fmt, f.loop_end);
  fmt.push_back(0);
  fmt.push_back(char(f.channels));
  Le16(fmt, 3);
  std::string data;
  for (uint32_t p = 0; p < f.packets; ++p) {
    std::string packet;
    packet.push_back(char(f.per_packet >> 8));
    packet.push_back(char(f.per_packet));
    Be32(packet, p * f.per_packet);
    packet.resize(console::audio::kXmaPacketBytes, '\0');
    data += packet;
  }
  std::string xma2;
  // Big-endian, unlike the RIFF fields, because XmaOpen copies the block into guest memory byte
  // for byte.
  const uint32_t words[9] = {0, f.loop_start, f.loop_end, f.rate, 0, 0,
                             f.length ? f.length : f.packets * f.per_packet, 0, 0};
  for (uint32_t w : words) Be32(xma2, w);
  xma2.resize(f.xma2_bytes);
  std::string body = "WAVE";
  Chunk(body, "fmt ", fmt);
  Chunk(body, "data", f.data ? data : std::string());
  Chunk(body, "seek", std::string(4, '\0'));
  if (f.xma2_bytes != 0) Chunk(body, "XMA2", xma2);
  std::string out;
  Chunk(out, "RIFF", body);
  return out;
}

MusicTest::MusicTest() {
  rex::audio::OutputOptions options;
  options.manual = true;
  options.device = "null";
  options.queue_frames = 4;
  engine().Start(memory(), env().functions(), options);
  engine().set_xma_decoder_factory([](const std::vector<console::audio::XmaStream>& streams, std::string*) {
    uint32_t channels = 0;
    for (auto& s : streams) channels += s.channels;
    return std::make_unique<Scripted>(channels);
  });
  RegisterEntry<&XmaConstruct>(env().functions(), image::kXmaFileConstructEntry);
  RegisterEntry<&XmaOpen>(env().functions(), image::kXmaFileOpenEntry);
  RegisterEntry<&XmaReadData>(env().functions(), image::kXmaFileReadDataEntry);
  RegisterEntry<&XmaFillVoiceDesc>(env().functions(), image::kXmaFileFillVoiceDescEntry);
  RegisterEntry<&XmaClose>(env().functions(), image::kXmaFileCloseEntry);
  stream = Block(sound::kMusicStreamSize);
  rex::Call(ctx(), image::Read(image::kInitMusicOutputEntry), stream);
  console::StringAssign(ctx(), stream + sound::kMusicStreamFolder, "game:\\music\\");
  // Drops the calls made while setting up, so that a test counts just its own.
  engine().ClearCalls();
}

console::audio::Engine& MusicTest::engine() { return console::platform().audio(); }

sound::AudioEffectSlot* MusicTest::Slot(uint32_t i) const {
  return memory().View<sound::AudioEffectSlot>(memory().View<sound::AudioEffectSlotTable>(slots())->slots[i]);
}
sound::AudioEffectParameter* MusicTest::Param(uint32_t slot, uint32_t p) const {
  return memory().View<sound::AudioEffectParameter>(Slot(slot)->parameters[p]);
}

// The name is relative to the folder set in the constructor, which is why the file is written
// below "music\". Returns the load's own result, 0 when the stream is already loaded.
uint32_t MusicTest::Load(const MusicFile& f, const std::string& name) {
  WriteGameFile("music\\" + name, BuildMusicFile(f));
  sound::FormatPathString(ctx(), stream, GuestString(name));
  return sound::MusicStreamLoad(ctx(), stream);
}

std::vector<std::string> MusicTest::AudioCalls() {
  std::vector<std::string> names;
  for (auto& c : engine().calls()) names.push_back(c.name);
  return names;
}
size_t MusicTest::AudioCount(const std::string& name) {
  size_t n = 0;
  for (auto& c : engine().calls()) n += c.name == name;
  return n;
}

}  // namespace zt::guest::testing
