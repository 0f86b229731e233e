#pragma once
// SHA-256 (FIPS 180-4): in one call for a buffer, or piece by piece. The
// compression uses the processor's SHA extensions where it has them (chosen
// once, on first use) and portable code otherwise; both give the same digest.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zt::launcher {

struct Sha256State {
  uint32_t h[8];          // chaining values
  uint8_t block[64];      // input not yet compressed
  uint64_t buffered = 0;  // bytes in block (0 to 63 between calls)
  uint64_t total = 0;     // bytes fed in so far
};

void Sha256Init(Sha256State& state);
// Compresses one 64-byte block into the chaining values.
void Sha256Transform(Sha256State& state, const uint8_t* block);
void Sha256Update(Sha256State& state, const void* data, size_t size);
// Pads, compresses the last block(s) and returns 64 lower-case hex digits.
// The state is used up.
std::string Sha256FinalHex(Sha256State& state);
// The digest of a whole buffer, as 64 lower-case hex digits.
std::string Sha256Hex(const void* data, size_t size);

// Compression of `count` consecutive 64-byte blocks.
using Sha256BlocksFunction = void (*)(uint32_t h[8], const uint8_t* blocks, size_t count);
// The portable compression.
Sha256BlocksFunction Sha256PortableBlocks();
// The compression with SHA extensions; null when the processor has none.
Sha256BlocksFunction Sha256HardwareBlocks();

}  // namespace zt::launcher
