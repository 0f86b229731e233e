// Fuzzes an XMA voice: random bytes as the voice's data (one, two or three
// streams, a play begin and an endless loop taken from the input) are
// rendered through libavcodec until the voice ends or a step limit; the
// voice must end, and never read outside its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/audio/audio.h"
#include "console/audio/engine.h"
#include "console/exports.h"
#include "console/platform.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/ppc/stack.h"

namespace {

struct Console {
  Console() : kernel(memory, functions) {
    rex::system::set_kernel_state(&kernel);
    zt::console::RegisterConsoleFunctions(functions);
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, stack);
    rex::audio::OutputOptions options;
    options.manual = true;
    options.device = "null";
    options.queue_frames = 4;
    zt::console::platform().audio().Start(memory, functions, options);
    scratch = memory.heap().Allocate(256);
  }
  rex::Memory memory;
  rex::FunctionTable functions;
  rex::system::KernelState kernel;
  rex::PPCContext ctx;
  uint32_t scratch = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console* console = new Console;
  if (size < 4) return 0;
  rex::Memory& m = console->memory;
  rex::PPCContext& ctx = console->ctx;
  const uint32_t streams = 1 + data[0] % 3;
  const uint32_t play_begin = uint32_t(data[1]) * 64;
  const bool loop = data[2] & 1;
  data += 4;
  size -= 4;
  uint32_t r = console->scratch;
  m.Fill(r, 0, 128);
  m.Write<uint8_t>(r, zt::console::audio::kKindXma);
  m.Write<uint8_t>(r + 4, uint8_t(streams));
  for (uint32_t i = 0; i < streams; ++i) {
    m.Write<uint32_t>(r + 8 + 8 * i, 44100);
    m.Write<uint8_t>(r + 12 + 8 * i, uint8_t(1 + i % 2));
  }
  uint32_t out = r + 96;
  if (zt::console::AudCreateVoiceLocked(ctx, r, out) != 0) std::abort();
  uint32_t voice = m.Read<uint32_t>(out);
  // The data ends exactly at the end of its block's pages.
  const uint32_t bytes = uint32_t(size);
  uint32_t block = m.physical().Allocate(bytes + 1);
  uint32_t pages = m.physical().SizeOf(block);
  uint32_t at = block + pages - bytes;
  if (bytes) m.WriteBytes(at, data, bytes);
  uint32_t desc = r + 104 - 4;
  uint32_t words[7] = {at, bytes, loop ? 0xFFFFFFFFu : 0u, 0, loop ? 4096u : 0u, play_begin, 0};
  for (uint32_t i = 0; i < 7; ++i) m.Write<uint32_t>(desc + 4 * i, words[i]);
  zt::console::AudVoiceSubmitBufferLocked(ctx, voice, desc, 1);
  zt::console::AudVoiceStartLocked(ctx, voice, 0);
  auto& engine = zt::console::platform().audio();
  bool ended = false;
  for (int step = 0; step < 4000 && !ended; ++step) {
    engine.RenderStep(*engine.render_context());
    zt::console::AudVoiceGetStateLocked(ctx, voice, r + 124);
    ended = (m.Read<uint8_t>(r + 124) & 3) == 0;
  }
  zt::console::AudObjectReleaseLocked(ctx, voice);
  engine.RenderStep(*engine.render_context());
  m.physical().Free(block);
  // Manual mode keeps a log of every call for tests: one input's calls only.
  engine.ClearCalls();
  // An endless loop of data that decodes may play on; anything else ends.
  if (!ended && !loop) std::abort();
  return 0;
}
