#pragma once
// Writes script archives ("QLUI"): entries from names and bytes, each
// stored as one zlib stream, as script text or as a precompiled chunk in
// the console's form (big-endian, 4-byte size_t).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt::tools {

struct ScriptArchiveFile {
  std::string name;
  std::string bytes;         // script text, or a chunk when `precompile` is false and it is one
  bool precompile = false;   // compile the text and store the console chunk
};

// The archive's bytes; nullopt with the reason in `error` when a script to
// precompile does not compile.
std::optional<std::vector<uint8_t>> WriteScriptArchive(const std::vector<ScriptArchiveFile>& files,
                                                       std::string* error = nullptr);

// The host's precompiled chunk of a script text (nullopt with Lua's message
// when it does not compile), and a host chunk in the console's form.
std::optional<std::string> CompileHostChunk(const std::string& text, const std::string& name,
                                            std::string* error = nullptr);
std::optional<std::string> HostChunkToConsole(const std::string& chunk, std::string* error = nullptr);

// zlib's stream of `bytes` at the best compression.
std::vector<uint8_t> Deflate(const std::string& bytes);

}  // namespace zt::tools
