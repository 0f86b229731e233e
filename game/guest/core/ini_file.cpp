/*
 * Parses ini text into chains of section and pair records in console memory and looks values up in
 * them. Both loaders clear the IniFile, cut their input at its first zero byte and hand it to
 * LoadLines, which sends each remaining line to the section parser or the key parser. The section
 * parser sets currentSection, and the key parser files its pairs under that name. Lookups walk the
 * same chains and give addresses of text the records own, so a later clear or load ends their use.
 * IniFileInit has to come first, because clearing already walks firstSection and assigns
 * currentSection.
 */
#include "game/guest/core/ini_file.h"

#include <string>

#include "console/crt/format.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

using console::PlatformString;

// The character sets of the game's data, read once per use.
struct IniSyntax {
  // Each string is a set of single characters for find_first_of and find_first_not_of, never a
  // word to match whole.
  std::string line_end, blank, key_end, value_end, open, close;
  explicit IniSyntax(const rex::Memory& m)
      : line_end(image::Read(m, image::kIniLineEndSet)),
        blank(image::Read(m, image::kIniBlankSet)),
        key_end(image::Read(m, image::kIniKeyEndSet)),
        value_end(image::Read(m, image::kIniValueEndSet)),
        open(image::Read(m, image::kIniSectionOpenMark)),
        close(image::Read(m, image::kIniSectionCloseMark)) {}
};

// The string functions take console addresses, so a field is passed as the record's address plus
// its offset, not as a host pointer.
constexpr uint32_t kCurrentSection = offsetof(IniFile, currentSection);
constexpr uint32_t kFirstSection = offsetof(IniFile, firstSection);

IniFile* File(const rex::Memory& m, uint32_t ini) { return m.View<IniFile>(ini); }
IniSection* Section(const rex::Memory& m, uint32_t s) { return m.View<IniSection>(s); }
IniPair* Pair(const rex::Memory& m, uint32_t p) { return m.View<IniPair>(p); }

// Callers pass the address of a whole section or pair as `s`. That works because name and key are
// the first fields of their records and must stay at offset 0.
bool StringEquals(const rex::Memory& m, uint32_t s, std::string_view text) {
  return console::StringLength(m, s) == text.size() && console::StringCompare(m, s, text) == 0;
}

uint32_t FindSection(const rex::Memory& m, uint32_t ini, std::string_view name) {
  for (uint32_t s = File(m, ini)->firstSection.addr(); s != 0; s = Section(m, s)->next.addr()) {
    if (StringEquals(m, s, name)) return s;
  }
  return 0;
}

uint32_t FindPair(const rex::Memory& m, uint32_t section, std::string_view key) {
  for (uint32_t p = Section(m, section)->firstPair.addr(); p != 0; p = Pair(m, p)->next.addr()) {
    if (StringEquals(m, p, key)) return p;
  }
  return 0;
}

// The address of the last link of a chain: where a new record goes.
uint32_t ChainEnd(const rex::Memory& m, uint32_t first_link, uint32_t next_offset) {
  // `link` is the address of a pointer slot, not of a record, so an empty chain needs no special
  // case. For a section without pairs the result is the section's address + 28 (firstPair); with
  // one pair at p it is p + 56 (its next).
  uint32_t link = first_link;
  for (uint32_t r = m.Read<uint32_t>(link); r != 0; r = m.Read<uint32_t>(link)) link = r + next_offset;
  return link;
}

// True when every character of `line` is a blank or a line-end character.
bool OnlyBlanks(std::string_view line, const IniSyntax& syntax) {
  for (char c : line) {
    if (syntax.blank.find(c) == std::string::npos && syntax.line_end.find(c) == std::string::npos) return false;
  }
  return true;
}

// Expects a cleared IniFile. Key lines met before any section line go under the text that
// IniFileClear left in currentSection. On failure the records made so far stay, and currentSection
// keeps its last name until the next clear.
bool LoadLines(rex::PPCContext& ctx, uint32_t ini, std::string_view text) {
  IniSyntax syntax(*ctx.memory);
  size_t p = 0;
  for (;;) {
    // Skips a whole run of line-end characters, so empty lines never reach the parsers.
    p = text.find_first_not_of(syntax.line_end, p);
    if (p == std::string_view::npos) break;
    // Only a line feed ends a line. Other characters of the line-end set that stand before it stay
    // in `line`.
    size_t lf = text.find('\n', p);
    if (lf == std::string_view::npos) break;  // text after the last line feed is not read
    std::string_view line = text.substr(p, lf - p);
    p = lf + 1;
    // The mark counts only as the very first character; a "#" after a blank goes on to the parsers
    // below.
    if (line.empty() || line[0] == '#') continue;
    // A line of blanks alone holds neither key nor value: it is skipped.
    if (OnlyBlanks(line, syntax)) continue;
    // A line with a blank before its bracket is taken as a key line, and so fails if it has no
    // "=".
    bool ok = line[0] == '[' ? ParseIniSectionLine(ctx, ini, line) : ParseIniKeyValueLine(ctx, ini, line);
    if (!ok) return false;
  }
  console::StringAssign(ctx, ini + kCurrentSection, "");
  return true;
}

}  // namespace

void IniFileInit(rex::PPCContext& ctx, uint32_t ini) {
  console::StringInit(ctx, ini + kCurrentSection);
  File(*ctx.memory, ini)->firstSection = 0;
}

// Leaves an empty IniFile that can be filled again. The head is detached first, then each
// section's pairs are freed before the section that holds their chain.
void IniFileClear(rex::PPCContext& ctx, uint32_t ini) {
  rex::Memory& m = *ctx.memory;
  uint32_t s = File(m, ini)->firstSection.addr();
  File(m, ini)->firstSection = 0;
  while (s != 0) {
    uint32_t p = Section(m, s)->firstPair.addr();
    while (p != 0) {
      // The link lies inside the record about to be deleted, so it is read first.
      uint32_t next = Pair(m, p)->next.addr();
      console::StringDestroy(ctx, p + offsetof(IniPair, key));
      console::StringDestroy(ctx, p + offsetof(IniPair, value));
      console::OperatorDelete(ctx, p);
      p = next;
    }
    uint32_t next = Section(m, s)->next.addr();
    console::StringDestroy(ctx, s + offsetof(IniSection, name));
    console::OperatorDelete(ctx, s);
    s = next;
  }
  console::StringAssign(ctx, ini + kCurrentSection, "");
}

// After this the IniFile needs IniFileInit before any other use.
void IniFileDestroy(rex::PPCContext& ctx, uint32_t ini) {
  IniFileClear(ctx, ini);
  console::StringDestroy(ctx, ini + kCurrentSection);
}

// Without a zero byte find gives npos, and substr then keeps the whole text.
bool LoadIniText(rex::PPCContext& ctx, uint32_t ini, std::string_view text) {
  IniFileClear(ctx, ini);
  return LoadLines(ctx, ini, text.substr(0, text.find('\0')));
}

// The old content is gone before the file is opened, so a failed load never leaves the previous
// data behind.
bool LoadIniFile(rex::PPCContext& ctx, uint32_t ini, uint32_t path) {
  IniFileClear(ctx, ini);
  rex::StackRecord<ui::DataFile> file(ctx);
  ui::DataFileInit(ctx, file.address(), true);
  ui::FileOpenForRead(ctx, file.address(), path);  // does not return when the file cannot be opened
  uint32_t size = file->size;
  // One byte more than the file, for the terminator written below.
  uint32_t buffer = console::OperatorNewArray(ctx, size + 1);
  ui::FileRead(ctx, file.address(), buffer, size);
  ui::FileClose(ctx, file.address());
  ctx.memory->Write<uint8_t>(buffer + size, 0);
  // `text` is a host copy, which is why the console buffer and the file object can go before the
  // parsing starts.
  std::string text = ctx.memory->ReadCString(buffer, size);  // up to the first zero byte
  console::OperatorDeleteArray(ctx, buffer);
  ui::FileObjectDestroy(ctx, file.address());
  return LoadLines(ctx, ini, text);
}

// Takes the text between the first opening mark and the next closing mark and ignores the rest of
// the line: "[Song] x" has open 0 and close 5, so the name is the 4 characters "Song".
bool ParseIniSectionLine(rex::PPCContext& ctx, uint32_t ini, std::string_view line) {
  IniSyntax syntax(*ctx.memory);
  size_t open = line.find_first_of(syntax.open);
  if (open == std::string_view::npos) return false;
  size_t close = line.find_first_of(syntax.close, open + 1);
  if (close == std::string_view::npos) return false;
  std::string_view name = line.substr(open + 1, close - open - 1);
  // A repeated section gives 0 here, which ends the load before currentSection is changed.
  if (FindOrAddIniSection(ctx, ini, name) == 0) return false;
  console::StringAssign(ctx, ini + kCurrentSection, name);
  return true;
}

// Splits a line at the first "=" found from the end of the key on. If the key-end set holds the
// blank, "speed = 10" has its key at 0 to 5 and "=" at 6, and the value starts at 8.
bool ParseIniKeyValueLine(rex::PPCContext& ctx, uint32_t ini, std::string_view line) {
  IniSyntax syntax(*ctx.memory);
  size_t key_start = line.find_first_not_of(syntax.blank);
  if (key_start == std::string_view::npos) key_start = line.size();
  size_t key_end = line.find_first_of(syntax.key_end, key_start);
  if (key_end == std::string_view::npos) key_end = line.size();
  // The search starts on the key's end character itself, since in "a=1" that character may already
  // be the "=".
  size_t equals = line.find('=', key_end);
  if (equals == std::string_view::npos) return false;

  // Nothing but blanks after "=" is an empty value.
  std::string_view value;
  size_t value_start = line.find_first_not_of(syntax.blank, equals + 1);
  if (value_start != std::string_view::npos) {
    size_t value_end;
    // A quoted value runs to the next quote mark, so characters of the value-end set inside it are
    // kept and text after the closing mark is dropped. Without a closing mark the rest of the line
    // is the value, opening mark included.
    if (line[value_start] == '"') {
      size_t quote = line.find('"', value_start + 1);
      value_end = quote == std::string_view::npos ? line.size() : quote + 1;
    } else {
      value_end = line.find_first_of(syntax.value_end, value_start);
      if (value_end == std::string_view::npos) value_end = line.size();
    }
    value = line.substr(value_start, value_end - value_start);
    if (!value.empty() && value.front() == '"' && value.back() == '"') {
      // A lone quote mark is both front and back; it is handled apart because size() - 2 would
      // wrap around.
      value = value.size() == 1 ? std::string_view() : value.substr(1, value.size() - 2);
    }
  }
  std::string section = console::StringRead(*ctx.memory, ini + kCurrentSection);
  ParseIniValue(ctx, ini, section, line.substr(key_start, key_end - key_start), value);
  return true;
}

// A key that appears again in its section overwrites the value and keeps its first place in the
// chain, so the last line wins.
void ParseIniValue(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key,
                   std::string_view value) {
  rex::Memory& m = *ctx.memory;
  uint32_t s = FindSection(m, ini, section);
  // Reached only when the search found nothing, so the duplicate message cannot come from here.
  if (s == 0) s = FindOrAddIniSection(ctx, ini, section);
  if (s == 0) return;
  uint32_t p = FindPair(m, s, key);
  if (p != 0) {
    console::StringAssign(ctx, p + offsetof(IniPair, value), value);
    return;
  }
  p = console::OperatorNew(ctx, sizeof(IniPair));
  console::StringInit(ctx, p + offsetof(IniPair, key));
  console::StringInit(ctx, p + offsetof(IniPair, value));
  // The new pair becomes the end of the chain, and every walk stops at a zero link.
  Pair(m, p)->next = 0;
  console::StringAssign(ctx, p + offsetof(IniPair, key), key);
  console::StringAssign(ctx, p + offsetof(IniPair, value), value);
  // The pair is linked only once both texts are in place.
  uint32_t link = ChainEnd(m, s + offsetof(IniSection, firstPair), offsetof(IniPair, next));
  m.Write<uint32_t>(link, p);
}

// An existing section is reported and answered with 0, not returned; callers that want it use
// FindSection first.
uint32_t FindOrAddIniSection(rex::PPCContext& ctx, uint32_t ini, std::string_view name) {
  rex::Memory& m = *ctx.memory;
  uint32_t existing = FindSection(m, ini, name);
  if (existing != 0) {
    GuestText format(ctx, image::Read(m, image::kIniDuplicateSectionText));
    console::FormatValue arg{false, console::StringText(m, existing), 0};
    console::ValueArgs args({&arg, 1});
    console::CrtPrintf(ctx, format.address(), args);
    return 0;
  }
  uint32_t s = console::OperatorNew(ctx, sizeof(IniSection));
  console::StringInit(ctx, s + offsetof(IniSection, name));
  Section(m, s)->firstPair = 0;
  Section(m, s)->next = 0;
  console::StringAssign(ctx, s + offsetof(IniSection, name), name);
  uint32_t link = ChainEnd(m, ini + kFirstSection, offsetof(IniSection, next));
  m.Write<uint32_t>(link, s);
  return s;
}

uint32_t IniGetValue(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key) {
  rex::Memory& m = *ctx.memory;
  uint32_t s = FindSection(m, ini, section);
  if (s == 0) return 0;
  uint32_t p = FindPair(m, s, key);
  return p == 0 ? 0 : console::StringText(m, p + offsetof(IniPair, value));
}

uint32_t IniGetValueAt(rex::PPCContext& ctx, uint32_t ini, uint32_t section, uint32_t key) {
  return IniGetValue(ctx, ini, ctx.memory->ReadCString(section), ctx.memory->ReadCString(key));
}

// A value without leading digits still counts as found: atoi gives 0 and the result is true.
bool IniKeyInt(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key, uint32_t out) {
  uint32_t text = IniGetValue(ctx, ini, section, key);
  if (text == 0) return false;
  ctx.memory->Write<int32_t>(out, console::CrtAtoi(ctx, text));
  return true;
}

bool IniKeyFloat(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key,
                 uint32_t out) {
  uint32_t text = IniGetValue(ctx, ini, section, key);
  if (text == 0) return false;
  ctx.memory->Write<float>(out, static_cast<float>(console::CrtAtof(ctx, text)));
  return true;
}

bool IniKeyString(rex::PPCContext& ctx, uint32_t ini, std::string_view section, std::string_view key,
                  uint32_t out) {
  uint32_t text = IniGetValue(ctx, ini, section, key);
  if (text == 0) return false;
  console::StringAssignCStr(ctx, out, text);
  return true;
}

// Walks from the head on every call. A negative index matches no section and gives 0.
uint32_t StringListItem(rex::PPCContext& ctx, uint32_t ini, int32_t index) {
  rex::Memory& m = *ctx.memory;
  int32_t i = 0;
  for (uint32_t s = File(m, ini)->firstSection.addr(); s != 0; s = Section(m, s)->next.addr(), ++i) {
    if (i == index) return console::StringText(m, s + offsetof(IniSection, name));
  }
  return 0;
}

}  // namespace zt::guest::core
