#pragma once
// The strict reader of the game's ini-style data files: named sections in
// square brackets holding key = value lines, with "#" comment lines. A load
// reads the whole file into an IniFile, a chain of sections and pairs in
// file order; the first line it cannot take ends the load with false. Keys
// and section names are compared byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/crt/platform_string.h"
#include "runtime/rex/memory/guest_ptr.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

using rex::be;
using rex::GuestPtr;

struct IniPair {
  console::PlatformString key;    // +0
  console::PlatformString value;  // +28
  GuestPtr<IniPair> next;         // +56
};
static_assert(sizeof(IniPair) == 60);
static_assert(offsetof(IniPair, value) == 28);
static_assert(offsetof(IniPair, next) == 56);

struct IniSection {
  console::PlatformString name;  // +0: the text between the brackets
  GuestPtr<IniPair> firstPair;   // +28
  GuestPtr<IniSection> next;     // +32
};
static_assert(sizeof(IniSection) == 36);
static_assert(offsetof(IniSection, firstPair) == 28);
static_assert(offsetof(IniSection, next) == 32);

struct IniFile {
  console::PlatformString currentSection;  // +0: where key lines go while loading
  GuestPtr<IniSection> firstSection;       // +28
};
static_assert(sizeof(IniFile) == 32);
static_assert(offsetof(IniFile, firstSection) == 28);

// An empty IniFile (its creator's part).
void IniFileInit(rex::PPCContext& ctx, uint32_t ini);
// Clears `ini` and fills it from the file at the zero-terminated `path`:
// true when every line was read, false at the first line that was not (the
// lines before it stay loaded). A file that cannot be opened or read is the
// damaged-disc error and does not return.
bool LoadIniFile(rex::PPCContext& ctx, uint32_t ini, uint32_t path);
// The same over a text already in hand (the file's content up to its first
// zero byte).
bool LoadIniText(rex::PPCContext& ctx, uint32_t ini, std::string_view text);
void IniFileClear(rex::PPCContext& ctx, uint32_t ini);
void IniFileDestroy(rex::PPCContext& ctx, uint32_t ini);

// The console address of the value text of `key` in `section`, 0 when
// there is none. The text belongs to `ini`.
uint32_t IniGetValue(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key);
// The same with zero-terminated texts in console memory.
uint32_t IniGetValueAt(rex::PPCContext& ctx, uint32_t ini, uint32_t section, uint32_t key);
// When found: stores the C runtime's conversion of the value (atoi; atof
// rounded to single precision; a copy into the platform string at `out`)
// and gives true; else false with `out` untouched.
bool IniKeyInt(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key, uint32_t out);
bool IniKeyFloat(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key, uint32_t out);
bool IniKeyString(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key,
                  uint32_t out);
// The console address of the name of section `index` (file order from 0),
// 0 when there is no such section.
uint32_t StringListItem(rex::PPCContext& ctx, uint32_t ini, int32_t index);

// The loader's inner steps, over one line (without its line feed).
bool ParseIniSectionLine(rex::PPCContext& ctx, uint32_t ini, std::string_view line);
bool ParseIniKeyValueLine(rex::PPCContext& ctx, uint32_t ini, std::string_view line);
void ParseIniValue(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key,
                   std::string_view value);
// Appends a section of `name`; 0 (with a line on standard output) when the
// file has one of that name already.
uint32_t FindOrAddIniSection(rex::PPCContext& ctx, uint32_t ini, std::string_view name);

}  // namespace zt::guest::core
