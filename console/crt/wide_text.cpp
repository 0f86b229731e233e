/*
 * Copies, measures and scans zero-terminated texts in guest memory, mostly 16-bit ones. The
 * scanner first reads its text and format into host strings, then walks both with separate
 * positions and leaves digits to ScanInteger, storing results through the addresses that `targets`
 * hands out in order. The long conversion narrows its text and shares DecimalInt32 with atoi. The
 * copy functions take no destination size beyond strncpy's count, so the caller must provide the
 * room.
 */
#include "console/crt/wide_text.h"

#include <vector>

#include "console/crt/format.h"
#include "console/crt/runtime_library.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// Texts the number readers look at are short; past this they are cut.
constexpr uint32_t kNumberUnits = 512;

bool IsWideSpace(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base used here, so a unit that is no digit ends the digit loop.
  return 99;
}

// One integer of a scan at `p` in `in`, at most `width` units (-1: no
// limit), in `base` (0: by its prefix, as %i); false without a digit.
bool ScanInteger(std::u16string_view in, size_t& p, int width, int base, uint64_t& value) {
  // The limit is set before the sign and prefix are read, so both count towards the width: "-123"
  // with width 3 gives -12.
  size_t end = width < 0 ? in.size() : std::min(in.size(), p + size_t(width));
  bool negative = false;
  if (p < end && (in[p] == '+' || in[p] == '-')) negative = in[p++] == '-';
  auto prefixed = [&] { return p + 1 < end && in[p] == '0' && (in[p + 1] == 'x' || in[p + 1] == 'X'); };
  if (base == 0) base = prefixed() ? 16 : (p < end && in[p] == '0') ? 8 : 10;
  // The prefix is skipped only if a hex digit follows. "0x1F" gives 31, but for "0xg" the 0 is
  // read as the number and the position stays at the 'x'.
  if (base == 16 && prefixed() && p + 2 < end && DigitValue(in[p + 2]) < 16) p += 2;
  uint64_t v = 0;
  size_t first = p;
  while (p < end && DigitValue(in[p]) < base) v = v * uint64_t(base) + uint64_t(DigitValue(in[p++]));
  if (p == first) return false;
  // Negation wraps in 64 bits, so the low bytes are right for each target size: -5 stored in one
  // byte is 0xFB.
  value = negative ? uint64_t(0) - v : v;
  return true;
}

}  // namespace

std::u16string ReadWideCString(const rex::Memory& memory, uint32_t address, uint32_t max_units) {
  std::u16string out;
  for (uint32_t i = 0; i < max_units; ++i) {
    uint16_t c = memory.Read<uint16_t>(address + 2 * i);
    if (c == 0) break;
    out += char16_t(c);
  }
  return out;
}

void WriteWideCString(const rex::Memory& memory, uint32_t address, std::u16string_view text) {
  // One extra zeroed unit serves as the terminator. The high byte goes first, so 'A' becomes 00 41
  // whatever the host's byte order.
  std::vector<uint8_t> bytes(2 * (text.size() + 1), 0);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = uint8_t(text[i] >> 8);
    bytes[2 * i + 1] = uint8_t(text[i] & 0xFF);
  }
  memory.WriteBytes(address, bytes.data(), uint32_t(bytes.size()));
}

uint32_t CrtWcscpy(rex::PPCContext& ctx, uint32_t dest, uint32_t source) {
  rex::Memory& m = *ctx.memory;
  for (uint32_t i = 0;; ++i) {
    uint16_t c = m.Read<uint16_t>(source + 2 * i);
    m.Write<uint16_t>(dest + 2 * i, c);
    if (c == 0) return dest;
  }
}

uint32_t CrtWcslen(rex::PPCContext& ctx, uint32_t text) {
  uint32_t n = 0;
  while (ctx.memory->Read<uint16_t>(text + 2 * n) != 0) ++n;
  return n;
}

uint32_t CrtStrlen(rex::PPCContext& ctx, uint32_t text) {
  uint32_t n = 0;
  while (ctx.memory->Read<uint8_t>(text + n) != 0) ++n;
  return n;
}

uint32_t CrtStrncpy(rex::PPCContext& ctx, uint32_t dest, uint32_t source, uint32_t count) {
  rex::Memory& m = *ctx.memory;
  bool ended = false;
  for (uint32_t i = 0; i < count; ++i) {
    // After the terminator the source is no longer read; the remaining bytes of `count` are
    // written as zeros.
    uint8_t c = ended ? 0 : m.Read<uint8_t>(source + i);
    ended = c == 0;
    m.Write<uint8_t>(dest + i, c);
  }
  return dest;
}

int32_t CrtScanWithEngineB(rex::PPCContext& ctx, uint32_t text, uint32_t format, FormatArgs& targets) {
  rex::Memory& m = *ctx.memory;
  const std::u16string in = ReadWideCString(m, text, kNumberUnits);
  const std::u16string f = ReadWideCString(m, format, kNumberUnits);
  size_t p = 0;
  int32_t stored = 0;
  // Running out of text gives -1 while nothing has been stored, and the count so far otherwise. A
  // mismatch returns the plain count instead, which can be 0.
  auto ended = [&] { return stored == 0 ? -1 : stored; };
  for (size_t i = 0; i < f.size();) {
    if (IsWideSpace(f[i])) {
      while (i < f.size() && IsWideSpace(f[i])) ++i;
      while (p < in.size() && IsWideSpace(in[p])) ++p;
      continue;
    }
    if (f[i] != '%' || (i + 1 < f.size() && f[i + 1] == '%')) {
      // For %% this moves to the second percent sign, which is then matched like an ordinary unit.
      if (f[i] == '%') ++i;
      if (p >= in.size()) return ended();
      if (in[p] != f[i]) return stored;
      ++p, ++i;
      continue;
    }
    ++i;
    bool suppress = i < f.size() && f[i] == '*';
    if (suppress) ++i;
    int width = -1;
    // The cap keeps a long width from overflowing int and loses nothing, since the text read is at
    // most 512 units.
    while (i < f.size() && f[i] >= '0' && f[i] <= '9')
      width = std::min((width < 0 ? 0 : width) * 10 + (f[i++] - '0'), 1024);
    uint32_t size = 4;
    // The longer prefixes stand before their shorter forms; with "h" first, "%hhd" would leave an
    // 'h' to be taken as the conversion.
    for (auto [prefix, bytes] : {std::pair{u"hh", 1u}, {u"h", 2u}, {u"ll", 8u}, {u"I64", 8u}, {u"l", 4u}}) {
      std::u16string_view pv(prefix);
      if (std::u16string_view(f).substr(i, pv.size()) == pv) {
        size = bytes;
        i += pv.size();
        break;
      }
    }
    if (i >= f.size()) return stored;
    const char16_t conversion = f[i++];
    uint64_t target = 0;
    double unused = 0;
    // Handled before white space is skipped and before the end-of-text test, so it reports the
    // exact position even when the text is used up. It does not add to the returned count.
    if (conversion == 'n') {
      if (!suppress && targets.Next(ValueKind::kInteger, target, unused))
        m.Write<uint32_t>(uint32_t(target), uint32_t(p));
      continue;
    }
    int base = conversion == 'd' || conversion == 'u'   ? 10
               : conversion == 'i'                      ? 0
               : conversion == 'o'                      ? 8
               : conversion == 'x' || conversion == 'X' ? 16
                                                        : -1;
    if (base < 0 || width == 0) return stored;
    while (p < in.size() && IsWideSpace(in[p])) ++p;
    if (p >= in.size()) return ended();
    uint64_t value = 0;
    if (!ScanInteger(in, p, width, base, value)) return stored;
    // A suppressed value is parsed but takes no target and is not counted, so "%*d %d" on "7 9"
    // stores 9 and returns 1.
    if (suppress) continue;
    if (!targets.Next(ValueKind::kInteger, target, unused)) return stored;
    const uint32_t address = uint32_t(target);
    switch (size) {
      case 1:
        m.Write<uint8_t>(address, uint8_t(value));
        break;
      case 2:
        m.Write<uint16_t>(address, uint16_t(value));
        break;
      case 8:
        m.Write<uint64_t>(address, value);
        break;
      default:
        m.Write<uint32_t>(address, uint32_t(value));
        break;
    }
    ++stored;
  }
  return stored;
}

void CrtScanWithEngineBEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  ContextArgs targets(ctx, 2);
  ctx.r[3] = rex::abi::ToRegister(CrtScanWithEngineB(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), targets));
}

int32_t CrtTextToLongB(rex::PPCContext& ctx, uint32_t text) {
  std::string narrow;
  // Units from 0x80 up become a non-digit instead of being cut to their low byte, which would turn
  // U+0131 into the digit '1' (0x31).
  for (char16_t c : ReadWideCString(*ctx.memory, text, kNumberUnits)) narrow += c < 0x80 ? char(c) : '\x7F';
  return DecimalInt32(narrow);
}

}  // namespace zt::console
