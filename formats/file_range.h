#pragma once
// The launcher's one way of loading a file, or its first bytes, into memory.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zt::formats {

// Reads the whole file (limit 0) or its first `limit` bytes (a shorter file is
// read whole) into out, resized to the count read. On failure writes
// "could not open <name>" or "could not read <name>" into error (when given)
// and returns false. Never throws.
bool ReadFileRange(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error, uint64_t limit);

}  // namespace zt::formats
