// Fuzzes the XMA reader: any bytes as a sound file, opened, its data read
// and its voice record filled; the stream count stays at most six, reads
// stay inside their buffers, and the release gives every block back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/guest_console.h"
#include "game/guest/sound/riff_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  console.WriteFile("fuzz.xma", std::string_view(reinterpret_cast<const char*>(data), size));
  namespace sound = zt::guest::sound;
  const uint64_t blocks = m.heap().live_blocks();
  const uint32_t xma = m.heap().Allocate(sizeof(sound::XmaFile));
  const uint32_t path = console.Text("game:\\fuzz.xma");
  const uint32_t buffer = m.heap().Allocate(4096 + 16);
  const uint32_t record = m.heap().Allocate(96);
  sound::XmaFileConstruct(ctx, xma);
  if (sound::XmaFileOpen(ctx, xma, path, size > 0 ? data[0] & 1 : 0) == 0) {
    const uint32_t data_size = m.View<sound::XmaFile>(xma)->data.size;
    for (uint32_t offset : {0u, data_size / 2, data_size, 0xFFFFFFFFu}) {
      m.Write<uint32_t>(buffer + 4096, 0xA5A5A5A5u);
      sound::XmaFileReadData(ctx, xma, offset, buffer, 4096, 0);
      if (m.Read<uint32_t>(buffer + 4096) != 0xA5A5A5A5u) std::abort();
    }
    const uint32_t format = m.View<sound::XmaFile>(xma)->formatBlock;
    if (m.View<sound::XmaFile>(xma)->format.size >= 2 && m.Read<uint16_t>(format) == sound::kXmaFormatTag) {
      m.Write<uint32_t>(record + 92, 0xA5A5A5A5u);
      sound::XmaFileFillVoiceDesc(ctx, xma, record);
      if (m.Read<uint8_t>(record + 4) > sound::kMaxVoiceStreams) std::abort();
      if (m.Read<uint32_t>(record + 92) != 0xA5A5A5A5u) std::abort();
    }
  }
  sound::XmaFileRelease(ctx, xma);
  for (uint32_t block : {record, buffer, path, xma}) m.heap().Free(block);
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
