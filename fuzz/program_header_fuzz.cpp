// Feeds arbitrary bytes to the program header reader and checks what it
// promises: no fault, one of its three messages on failure, numbers that
// are the record's bytes on success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/program_header.h"

using namespace zt::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XexHeaderInfo info = ReadXexHeader(data, size);
  std::optional<XexHeaderDirectory> dir = ReadXexDirectory(data, size);
  if (!info.valid) {
    if (info.title_id != 0 || info.version != 0 || info.base_version != 0 || info.media_id != 0) std::abort();
    if (info.message != kXexNotAProgram && info.message != kXexDamaged && info.message != kXexNoTitleInfo) {
      std::abort();
    }
    // The directory reader and the title reader agree on where a header fails.
    if ((info.message == kXexNoTitleInfo) != dir.has_value()) std::abort();
    return 0;
  }
  if (!info.message.empty() || !dir) std::abort();
  std::optional<uint32_t> record = dir->Find(kXexKeyExecutionInfo);
  if (!record || !dir->Contains(*record, 16)) std::abort();
  if (dir->Word(uint64_t{*record} + 12) != info.title_id || dir->Word(*record) != info.media_id) std::abort();
  if (FormatTitleId(info.title_id).size() != 8) std::abort();
  FormatXexVersion(info.version);
  return 0;
}
