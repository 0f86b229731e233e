// Feeds arbitrary bytes to the game's spline file reader as a file of the
// game's folder, then evaluates the path it made: the point count is the
// number of line ends, the closed flag stays a flag, every evaluation and
// point query stays inside the arrays (a point at a returned address lies
// in the path or is the rest point), and reloading gives back every block.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "console/crt/runtime_library.h"
#include "fuzz/guest_console.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/song_paths.h"

using zt::guest::scene::SongPath;

namespace {

bool InsidePath(const SongPath& p, uint32_t address, uint32_t rest) {
  if (address == rest) return true;
  uint32_t points = p.points, n = p.pointCount;
  return address >= points && address < points + 12 * n && (address - points) % 12 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  console.WriteFile("fuzz.spl", text);
  console.WriteFile("fuzz_In.spl", text.substr(0, size / 2));
  console.WriteFile("fuzz_Out.spl", text.substr(size / 2));
  const uint64_t blocks = m.heap().live_blocks();
  const uint32_t path = m.heap().Allocate(sizeof(SongPath));
  m.Fill(path, 0, sizeof(SongPath));
  const uint32_t name = console.Text("game:\\fuzz.spl");
  const uint32_t out = m.heap().Allocate(16);
  const uint32_t position = m.heap().Allocate(16);

  if (zt::guest::scene::LoadSongPath(ctx, path, name, 0, 1, 10.0f) != 1) std::abort();
  const SongPath& p = *m.View<SongPath>(path);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (p.pointCount != lines || p.closedLoop > 1) std::abort();

  const uint32_t rest = zt::guest::scene::PathRestPoint(ctx);
  const float inf = std::numeric_limits<float>::infinity();
  for (float time : {-inf, -25.0f, -1.0f, 0.0f, 0.37f, 5.0f, 9.99f, 10.0f, 15.0f, 1e9f, inf, std::nanf("")}) {
    for (uint32_t mode = 0; mode < 4; ++mode) {
      zt::guest::scene::EvaluatePath(ctx, out, path, 0, mode & 1, mode >> 1, time);
    }
  }
  for (int32_t index : {std::numeric_limits<int32_t>::min(), -1, 0, 1, 7, std::numeric_limits<int32_t>::max()}) {
    if (!InsidePath(p, zt::guest::scene::PathPointAt(ctx, path, index), rest)) std::abort();
  }
  for (float x : {0.0f, 1e30f, std::nanf("")}) {
    m.Write<float>(position, x);
    m.Write<float>(position + 4, x);
    m.Write<float>(position + 8, x);
    if (!InsidePath(p, zt::guest::scene::FindNearestPathPoint(ctx, path, position), rest)) std::abort();
  }

  // Loading the path again (without lead files) frees the arrays of the first load.
  if (zt::guest::scene::LoadSongPath(ctx, path, name, 0, 0, 1.0f) != 1) std::abort();
  for (uint32_t field : {offsetof(SongPath, points), offsetof(SongPath, leadIn), offsetof(SongPath, leadOut)}) {
    uint32_t array = m.Read<uint32_t>(path + field);
    if (array != 0) zt::console::OperatorDeleteArray(ctx, array);
  }
  m.heap().Free(position);
  m.heap().Free(out);
  m.heap().Free(name);
  m.heap().Free(path);
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
