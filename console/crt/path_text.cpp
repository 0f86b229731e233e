/*
 * Copies and splits zero-terminated texts in console memory. Both functions look at the whole
 * source before they write: the copy finds the terminator first, and the splitter works on a host
 * copy of the path, so its output buffers may overlap the path.
 */
#include "console/crt/path_text.h"

#include <string>
#include <string_view>

#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// An empty part still writes its terminator, so each wanted buffer ends up as a valid text. A part
// of 260 bytes or more keeps its first 259.
void WritePart(rex::Memory& m, uint32_t dest, std::string_view part) {
  if (dest == 0) return;
  if (part.size() >= kCrtMaxPath) part = part.substr(0, kCrtMaxPath - 1);
  m.WriteBytes(dest, part.data(), uint32_t(part.size()));
  m.Write<uint8_t>(dest + uint32_t(part.size()), 0);
}

}  // namespace

int32_t CrtWcscpyS(rex::PPCContext& ctx, uint32_t dest, uint32_t capacity, uint32_t source) {
  rex::Memory& m = *ctx.memory;
  if (dest == 0 || capacity == 0) return kCrtEinval;
  if (source == 0) {
    m.Write<uint16_t>(dest, 0);
    return kCrtEinval;
  }
  // Nothing is copied until the terminator is found within `capacity` units. With a capacity of 4,
  // "abc" ends at index 3 and fits; "abcd" does not.
  for (uint32_t i = 0; i < capacity; ++i) {
    if (m.Read<uint16_t>(source + 2 * i) == 0) {
      for (uint32_t j = 0; j <= i; ++j) m.Write<uint16_t>(dest + 2 * j, m.Read<uint16_t>(source + 2 * j));
      return 0;
    }
  }
  m.Write<uint16_t>(dest, 0);
  REX_CORE_WARN("[crt] wcscpy_s: the text at {:08X} does not fit in {} units", source, capacity);
  return kCrtErange;
}

void CrtSplitPath(rex::PPCContext& ctx, uint32_t path, uint32_t drive, uint32_t dir, uint32_t fname,
                  uint32_t ext) {
  rex::Memory& m = *ctx.memory;
  const std::string text = m.ReadCString(path);
  std::string_view rest = text;
  std::string_view drive_part;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive_part = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  const size_t slash = rest.find_last_of("\\/");
  std::string_view dir_part = slash == std::string_view::npos ? std::string_view{} : rest.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // Only the name is searched, so a dot in a folder does not start an extension.
  // "D:\media\a.b.txt" splits into "D:", "\media\", "a.b" and ".txt".
  const size_t dot = name.find_last_of('.');
  std::string_view ext_part = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  WritePart(m, drive, drive_part);
  WritePart(m, dir, dir_part);
  WritePart(m, fname, name);
  WritePart(m, ext, ext_part);
}

}  // namespace zt::console
