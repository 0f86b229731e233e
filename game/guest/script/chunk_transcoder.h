#pragma once
// Precompiled Lua 5.1 chunks between byte orders and word sizes. The parser
// reads a chunk of either byte order (int 4 bytes, size_t 4 or 8,
// Instruction 4, lua_Number an 8-byte float) field by field, bounding every
// count by the bytes left and the nesting of functions; the writer emits
// every field again in a chosen form. The game turns the console's chunks
// (big-endian, 4-byte size_t) into the host's own form; the tools go the
// other way.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zt::guest::script {

inline constexpr char kChunkSignature[] = "\x1bLua";
inline constexpr uint32_t kMaxChunkNesting = 200;

struct ChunkFormat {
  bool big_endian;
  uint8_t size_t_bytes;  // 4 or 8
};
inline constexpr ChunkFormat kConsoleChunkFormat{true, 4};
ChunkFormat HostChunkFormat();

// Whether `bytes` begins with the precompiled chunk signature.
bool IsPrecompiledChunk(std::span<const uint8_t> bytes);
bool IsPrecompiledChunk(const char* bytes, size_t size);

// The chunk re-emitted in `target`; nullopt with the reason in `error` for a
// chunk that cannot be read (a header field, a truncation, too deep).
std::optional<std::string> TranscodeChunk(std::span<const uint8_t> chunk, ChunkFormat target,
                                          std::string* error = nullptr);
inline std::optional<std::string> TranscodeChunkToHost(std::span<const uint8_t> chunk,
                                                       std::string* error = nullptr) {
  return TranscodeChunk(chunk, HostChunkFormat(), error);
}

}  // namespace zt::guest::script
