// Feeds arbitrary bytes to the precompiled chunk transcoder: it either
// refuses them with a reason or gives a chunk that it reads back the same,
// and a chunk it accepts converts to the console form and back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/guest/script/chunk_transcoder.h"

using namespace zt::guest::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto host = TranscodeChunkToHost({data, size}, &error);
  if (!host) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::span<const uint8_t> host_bytes(reinterpret_cast<const uint8_t*>(host->data()), host->size());
  auto console = TranscodeChunk(host_bytes, kConsoleChunkFormat, &error);
  if (!console) return 0;  // a string too long for a 4-byte size
  auto back = TranscodeChunkToHost({reinterpret_cast<const uint8_t*>(console->data()), console->size()}, &error);
  if (!back || *back != *host) std::abort();
  return 0;
}
