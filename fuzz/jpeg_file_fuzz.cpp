// Fuzzes the JPEG reader: any bytes as a texture file; an accepted file holds
// texels for exactly its size, a refused one says why, and no read passes
// the file's end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/texture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zt::fuzzing::CheckTextureResult(zt::console::DecodeJpeg(std::span<const uint8_t>(data, size)));
  return 0;
}
