// Fuzzes the wave reader: any bytes as a sound file, opened, its format
// read and ranges of its data read (offsets inside, at and past the end);
// every read stays inside its buffer, and the reader closes its file.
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
  console.WriteFile("fuzz.wav", std::string_view(reinterpret_cast<const char*>(data), size));
  namespace sound = zt::guest::sound;
  const uint32_t wave = m.heap().Allocate(sizeof(sound::WaveFile));
  const uint32_t path = console.Text("game:\\fuzz.wav");
  const uint32_t format = m.heap().Allocate(48);
  const uint32_t buffer = m.heap().Allocate(4096 + 16);
  const uint32_t count = m.heap().Allocate(4);
  sound::WaveFileConstruct(ctx, wave);
  if (sound::WaveFileOpen(ctx, wave, path) == 0) {
    m.Write<uint32_t>(format + 40, 0xA5A5A5A5u);
    sound::WaveFileReadBlock(ctx, wave, format);
    if (m.Read<uint32_t>(format + 40) != 0xA5A5A5A5u) std::abort();
    const uint32_t data_size = m.View<sound::WaveFile>(wave)->data.size;
    for (uint32_t offset : {0u, 1u, data_size / 2, data_size, data_size + 1, 0xFFFFFFFFu}) {
      m.Write<uint32_t>(buffer + 4096, 0xA5A5A5A5u);
      sound::WaveFileReadRange(ctx, wave, offset, buffer, 4096, count);
      if (m.Read<uint32_t>(count) > 4096 || m.Read<uint32_t>(buffer + 4096) != 0xA5A5A5A5u) std::abort();
      if (offset >= data_size && m.Read<uint32_t>(count) != 0) std::abort();
    }
  }
  sound::WaveFileCloseHandle(ctx, wave);
  if (m.View<sound::WaveFile>(wave)->handle != sound::kClosedHandle) std::abort();
  for (uint32_t block : {count, buffer, format, path, wave}) m.heap().Free(block);
  return 0;
}
