/*
 * Turns calls of the game's debug print into log lines. The override copies r3 to r10 from the
 * guest context, has FormatGameDebugPrint expand the format from console memory, logs the result
 * and then calls the replaced function. Each read of guest text first checks that the memory is
 * committed, so a bad address shortens the text instead of faulting.
 */
#include "game/src/game_log.h"

#include <fmt/format.h>

#include <bit>

#include "game/guest/image_data.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;

HostFlag<bool> g_game_debug_log("game_debug_log", false, "Write the game's built-in debug messages to the log");

// The image's constant data, where the game keeps its format texts.
constexpr uint32_t kFormatsLow = 0x82000000;
// Formats outside this range are not logged; the override tests it before any guest memory is
// read.
constexpr uint32_t kFormatsHigh = 0x8205FFFF;
// Where a string argument may lie: the image, or the low user range.
constexpr uint32_t kImageLow = 0x82000000;
constexpr uint32_t kImageHigh = 0x822EDFFF;
constexpr uint32_t kUserLow = 0x00010000;
constexpr uint32_t kUserHigh = 0x7FFFFFFF;

// These limits also bound the loops when a text has no terminating zero.
constexpr size_t kMaxFormat = 400;
constexpr size_t kMaxString = 200;
constexpr int kArgumentCount = 7;  // r4..r10

bool Printable(uint32_t c) { return c >= 0x20 && c <= 0x7E; }

bool StringAddressAllowed(uint32_t a) {
  return (a >= kImageLow && a <= kImageHigh) || (a >= kUserLow && a <= kUserHigh);
}

// Byte `i` of the text at `address`, or nullopt where it cannot be read.
std::optional<uint8_t> ByteAt(const rex::Memory& memory, uint32_t address, uint32_t i) {
  // Added in 64 bits so that an address near the top of the range does not wrap to 0.
  const uint64_t a = uint64_t(address) + i;
  if (a > 0xFFFFFFFFu || !memory.IsCommitted(uint32_t(a), 1)) return std::nullopt;
  return memory.Read<uint8_t>(uint32_t(a));
}

// Reads bytes, or 16-bit units when `wide`, up to a zero, kMaxString units or unreadable memory.
// Units outside printable ASCII become '?', so the log line stays plain text.
void AppendString(const rex::Memory& memory, uint32_t address, bool wide, std::string& out) {
  if (!StringAddressAllowed(address) || !memory.IsCommitted(address, wide ? 2 : 1)) {
    out += "(bad pointer)";
    return;
  }
  for (uint32_t i = 0; i < kMaxString; ++i) {
    uint32_t unit;
    if (wide) {
      const uint64_t a = uint64_t(address) + 2u * i;
      if (a + 1 > 0xFFFFFFFFu || !memory.IsCommitted(uint32_t(a), 2)) break;
      unit = memory.Read<uint16_t>(uint32_t(a));
    } else {
      std::optional<uint8_t> b = ByteAt(memory, address, i);
      if (!b) break;
      unit = *b;
    }
    if (unit == 0) break;
    out += Printable(unit) ? char(unit) : '?';
  }
}

// regs[0] is the format in r3 and regs[7] is r10. Texts under 4 characters are not logged: "ok\n"
// becomes "ok " with 3 and is left out.
void GameDebugPrintOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const uint32_t format = uint32_t(ctx.r[3]);
  if (g_game_debug_log.get() && format >= kFormatsLow && format <= kFormatsHigh && ctx.memory != nullptr) {
    std::array<uint64_t, 8> regs{};
    for (int i = 0; i < 8; ++i) regs[i] = ctx.r[3 + i];
    if (std::optional<std::string> text = FormatGameDebugPrint(*ctx.memory, regs); text && text->size() >= 4) {
      REX_CORE_INFO("[game] {}", *text);
    }
  }
  // Runs whether or not anything was logged, so the flag does not change what the game executes.
  CallReplaced(ctx, image::Read(image::kGameDebugPrint));
}

ZTR_GUEST_OVERRIDE(image::Read(image::kGameDebugPrint), GameDebugPrintOverride);

}  // namespace

std::optional<std::string> FormatGameDebugPrint(const rex::Memory& memory, const std::array<uint64_t, 8>& regs) {
  const uint32_t format = uint32_t(regs[0]);
  int next = 0;
  // Hands out regs[1] to regs[7] in order; a format that asks for more gets 0 instead of reading
  // past the array.
  auto argument = [&]() -> uint64_t { return next < kArgumentCount ? regs[1 + next++] : (next++, 0); };
  // Character `i` of the format; 0 past the limit or where it cannot be read.
  auto at = [&](size_t i) -> uint8_t {
    if (i >= kMaxFormat) return 0;
    return ByteAt(memory, format, uint32_t(i)).value_or(0);
  };

  std::string out;
  for (size_t i = 0;; ++i) {
    const uint8_t c = at(i);
    if (c == 0) break;
    // Line breaks become blanks so that one message stays on one log line.
    if (c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    if (c != '%') {
      // One unprintable byte, a tab included, rejects the whole text, as the address may not point
      // at a format at all.
      if (!Printable(c)) return std::nullopt;
      out += char(c);
      continue;
    }
    // Flags, width, precision and length are read past, not applied.
    uint8_t conv = at(++i);
    while (conv != 0 && std::string_view("-+ #0123456789.lh").find(char(conv)) != std::string_view::npos) {
      conv = at(++i);
    }
    switch (conv) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i':
        // Only the low 32 bits count, even with an "l" in the format: 0xFFFFFFFF prints as -1.
        out += fmt::format("{}", int32_t(uint32_t(argument())));
        break;
      case 'u':
        out += fmt::format("{}", uint32_t(argument()));
        break;
      case 'x':
      case 'X':
      case 'p':
        out += fmt::format("{:X}", uint32_t(argument()));
        break;
      case 'c': {
        const uint8_t b = uint8_t(argument());
        out += Printable(b) ? char(b) : '?';
        break;
      }
      case 'e':
      case 'f':
      case 'g':
        // The register holds the double's bit pattern, so it is reinterpreted, not converted:
        // 0x3FF0000000000000 prints as 1.0000.
        out += fmt::format("{:.4f}", std::bit_cast<double>(argument()));
        break;
      case 's':
      case 'S':
        AppendString(memory, uint32_t(argument()), conv == 'S', out);
        break;
      default:
        // An unknown conversion still uses up an argument, so that the later ones stay in step.
        argument();
        out += "%?";
        // The format ended inside a conversion. Going on would move `i` past the terminator and
        // read what lies behind it.
        if (conv == 0) return out;
        break;
    }
  }
  return out;
}

}  // namespace ztr
