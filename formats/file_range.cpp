/*
 * Loads a file or its beginning into a buffer, taking the size from a seek to the end. Every
 * failure passes through one lambda that sets the message and empties the buffer.
 */
#include "formats/file_range.h"

#include <fstream>
#include <limits>

#include "formats/utf8.h"

namespace zt::formats {

bool ReadFileRange(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error, uint64_t limit) {
  auto fail = [&](const char* what) {
    if (error) *error = what + FileNameUtf8(path);
    out.clear();
    return false;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("could not open ");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) return fail("could not read ");
  uint64_t count = static_cast<uint64_t>(size);
  // With a limit of 4096, a file of 10000 bytes gives 4096 and one of 1000 gives 1000.
  if (limit != 0 && limit < count) count = limit;
  if (count > std::numeric_limits<size_t>::max() ||
      count > static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max()))
    return fail("could not read ");
  try {
    out.assign(static_cast<size_t>(count), 0);
  } catch (...) {  // more than memory holds
    return fail("could not read ");
  }
  if (count == 0) return true;
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
  // Catches a file that has become shorter since its size was taken.
  if (!in || static_cast<uint64_t>(in.gcount()) != count) return fail("could not read ");
  return true;
}

}  // namespace zt::formats
