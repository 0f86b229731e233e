// Fuzzes the shape-file parser: any bytes as a model's shape file into its
// record; the row count is the text's line feeds, no row is written past
// the array, and parsing again frees the rows of the first parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/crt/runtime_library.h"
#include "fuzz/guest_console.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/sound/song_info_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  console.WriteFile("fuzz.txt", text);
  const uint64_t blocks = m.heap().live_blocks();
  using zt::guest::core::ModelShape;
  const uint32_t records = m.heap().Allocate(2 * sizeof(ModelShape));
  m.Fill(records, 0, 2 * sizeof(ModelShape));
  const uint32_t path = console.Text("game:\\fuzz.txt");
  for (int pass = 0; pass < 2; ++pass) {
    if (zt::guest::sound::ParseSongInfoFile(ctx, records, path, path) != 1) std::abort();
  }
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  for (uint32_t k = 0; k < 2; ++k) {
    ModelShape* shape = m.View<ModelShape>(records + k * uint32_t(sizeof(ModelShape)));
    if (shape->count != lines) std::abort();
    zt::console::OperatorDeleteArray(ctx, shape->numbers);
  }
  m.heap().Free(path);
  m.heap().Free(records);
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
