/*
 * Expands printf-style formats held in console memory. Format walks the format once, parses each
 * conversion into a Spec, asks a FormatArgs for the value and appends the result. Numbers go
 * through the host's snprintf, while texts and characters are read, converted and padded here. The
 * order of reads matters: a '*' width, a '*' precision and then the value itself come from the
 * same argument source, which only moves forward. The Crt functions format the whole text on the
 * host first and only then decide how much of it reaches the guest buffer.
 */
#include "console/crt/format.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/crt/wide_text.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// Width and precision past this are taken as this: a format of the game's
// data cannot ask for megabytes of padding.
constexpr int kMaxField = 1024;
// Limit handed to the text reads of %s when the conversion gives no precision: 65536.
constexpr uint32_t kMaxText = 0x10000;

// Runs snprintf twice: the first call only measures, the second fills a string with one extra byte
// for the terminator, which the resize then drops. An error or an empty result gives an empty
// string, as for "%.0lld" with the value 0. The type of `value` must match the length and
// conversion in `spec`, since snprintf cannot check it.
template <typename T>
std::string HostFormat(const std::string& spec, T value) {
  int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), spec.c_str(), value);
  out.resize(size_t(n));
  return out;
}

// Encodes one code point in one to four bytes. For example 0x20AC takes the three-byte branch and
// becomes E2 82 AC. The largest value Utf8Text can join from a pair is 0x10FFFF, so four bytes are
// enough.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// 16-bit text as UTF-8, pairs of surrogates joined.
std::string Utf8Text(std::u16string_view units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
      uint32_t low = units[i + 1];
      if (low >= 0xDC00 && low < 0xE000) {
        // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // and the extra step of `i` keeps the low half from being encoded again.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Appending to the engine's result: ASCII and 8-bit texts (one unit a byte
// in the 16-bit mode), 16-bit texts (UTF-8 in the 8-bit mode), one unit.
void AppendBytes(std::string& out, std::string_view bytes) { out.append(bytes); }
// The cast through uint8_t stops sign extension: where char is signed, the byte E9 would otherwise
// become the unit FFE9 instead of 00E9.
void AppendBytes(std::u16string& out, std::string_view bytes) {
  for (char b : bytes) out += char16_t(uint8_t(b));
}
void AppendUnits(std::string& out, std::u16string_view units) { out += Utf8Text(units); }
void AppendUnits(std::u16string& out, std::u16string_view units) { out.append(units); }

// One parsed conversion. A width or precision of -1 means the format gave none, which differs from
// 0: "%.0f" and "%f" print different texts.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;
  char conversion = 0;

  // Rebuilds the conversion for the host's printf. The guest's own length prefix is left out and
  // `host_length` takes its place, because the value has already been brought to a host type.
  // "%-8hd" becomes "%-8lld".
  std::string Host(std::string_view host_length, char conv) const {
    std::string s = "%" + flags;
    if (width >= 0) s += std::to_string(width);
    if (precision >= 0) s += "." + std::to_string(precision);
    s += host_length;
    s += conv;
    return s;
  }
};

template <typename Unit>
bool IsDigit(Unit c) {
  return c >= '0' && c <= '9';
}

// Reads a width or precision at `i`, either digits or a '*' that takes an integer from `args`, and
// moves `i` past it. Gives -1 when there is neither, or when no value serves the '*'. A negative
// '*' value comes back as its magnitude with `negative` set, and the caller decides what the sign
// means.
template <typename Unit>
int TakeField(std::basic_string_view<Unit> f, size_t& i, FormatArgs& args, bool* negative) {
  if (i < f.size() && f[i] == '*') {
    ++i;
    uint64_t raw = 0;
    double unused = 0;
    if (!args.Next(ValueKind::kInteger, raw, unused)) return -1;
    auto v = static_cast<int32_t>(raw);
    *negative = v < 0;
    // Negated in 64 bits because the magnitude of the lowest int32_t does not fit in 32.
    return std::min<int64_t>(v < 0 ? -int64_t(v) : v, kMaxField);
  }
  // Clamping after every digit keeps the product small, so a long run of digits cannot overflow:
  // "99999" goes 9, 99, 999, 1024, 1024.
  int v = -1;
  while (i < f.size() && IsDigit(f[i])) v = std::min((v < 0 ? 0 : v) * 10 + int(f[i++] - '0'), kMaxField);
  return v;
}

template <typename Unit>
bool StartsWithAt(std::basic_string_view<Unit> f, size_t i, std::string_view ascii) {
  // Relies on `i` never being past the end of `f`; the unsigned subtraction would wrap otherwise.
  if (f.size() - i < ascii.size()) return false;
  for (size_t k = 0; k < ascii.size(); ++k) {
    if (f[i + k] != Unit(uint8_t(ascii[k]))) return false;
  }
  return true;
}

// A text piece (%s, %c) padded to the field's width with spaces, on the
// left unless the '-' flag asks for the right.
template <typename Out>
void AppendPadded(Out& out, const Out& piece, const Spec& spec) {
  // The test for a positive width comes first because -1 cast to size_t would be huge. The width
  // counts units of the output, so a 16-bit text written as UTF-8 is measured in bytes: one unit
  // 00E9 fills two places of "%5S" and gets three spaces.
  size_t pad = spec.width > 0 && size_t(spec.width) > piece.size() ? size_t(spec.width) - piece.size() : 0;
  bool left = spec.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, ' ');
  out += piece;
  if (left) out.append(pad, ' ');
}

// The one engine: Unit is char in the 8-bit mode, char16_t in the 16-bit
// one. Numbers are made by the host's printf and appended as ASCII.
template <typename Unit>
std::basic_string<Unit> Format(const rex::Memory& memory, std::basic_string_view<Unit> f, FormatArgs& args) {
  using Out = std::basic_string<Unit>;
  constexpr bool kWideMode = sizeof(Unit) == 2;
  Out out;
  // There is no step in the loop header: each path moves `i` itself, past one plain unit or past a
  // whole conversion.
  for (size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    size_t start = i++;
    Spec spec;
    // The check against 0x80 comes before the narrowing to char. Without it the 16-bit unit 012D
    // would be cut to 2D and taken for a '-' flag.
    while (i < f.size() && f[i] < 0x80 && std::string_view("-+ #0").find(char(f[i])) != std::string_view::npos) {
      spec.flags += char(f[i++]);
    }
    bool negative = false;
    spec.width = TakeField(f, i, args, &negative);
    // A negative '*' width means left alignment: -5 for "%*d" acts as "%-5d".
    if (negative) spec.flags += '-';
    if (i < f.size() && f[i] == '.') {
      ++i;
      bool negative_precision = false;
      // A '.' without digits means precision 0, so the -1 of TakeField is raised to 0. A negative
      // '*' precision counts as none given, which the next line restores.
      spec.precision = std::max(TakeField(f, i, args, &negative_precision), 0);
      if (negative_precision) spec.precision = -1;
    }
    // The first match wins, so longer prefixes stand before their own beginnings: with "h" ahead
    // of "hh", "%hhd" would leave an 'h' behind as the conversion.
    for (std::string_view prefix : {"I64", "I32", "hh", "ll", "h", "l", "L", "I", "z", "t", "j", "w"}) {
      if (StartsWithAt(f, i, prefix)) {
        spec.length = prefix;
        i += prefix.size();
        break;
      }
    }
    // The format ended inside a conversion, so everything from its '%' is copied as it stands:
    // "50%" prints "50%".
    if (i >= f.size()) {
      out.append(f.substr(start));
      break;
    }
    Unit conversion = f[i++];
    // Units outside ASCII become 0 and reach the default case, rather than being cut down to some
    // letter that is a conversion.
    spec.conversion = conversion < 0x80 ? char(conversion) : '\0';
    // Only these prefixes take 64 bits; I, z and t stay 32-bit along with a plain conversion,
    // whatever size the host gives such types.
    bool wide = spec.length == "ll" || spec.length == "I64" || spec.length == "j";
    // %s and %c take the mode's own text, %S and %C the other one; l and w
    // ask for 16-bit text, h for 8-bit, in either mode.
    bool wide_text = spec.length == "l" || spec.length == "w" ? true
                     : spec.length == "h"                     ? false
                                          : (spec.conversion == 'S' || spec.conversion == 'C') != kWideMode;
    uint64_t raw = 0;
    double real = 0;
    switch (spec.conversion) {
      case '%':
        out += Unit('%');
        break;
      case 'd':
      case 'i': {
        // When no value serves the conversion, this break leaves the switch and the loop goes on
        // with the text after it. The other cases do the same.
        if (!args.Next(wide ? ValueKind::kInteger64 : ValueKind::kInteger, raw, real)) break;
        // The argument may carry stray upper bits, so it is cut to the named size and
        // sign-extended before the host sees a long long. For "%hd" a raw 0xFFFF prints -1.
        long long v = wide                  ? static_cast<long long>(raw)
                      : spec.length == "h"  ? static_cast<int16_t>(raw)
                      : spec.length == "hh" ? static_cast<int8_t>(raw)
                                            : static_cast<int32_t>(raw);
        AppendBytes(out, HostFormat(spec.Host("ll", 'd'), v));
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        if (!args.Next(wide ? ValueKind::kInteger64 : ValueKind::kInteger, raw, real)) break;
        // Same narrowing without a sign: "%hx" of 0x12345678 prints 5678.
        unsigned long long v = wide                  ? raw
                               : spec.length == "h"  ? uint16_t(raw)
                               : spec.length == "hh" ? uint8_t(raw)
                                                     : uint32_t(raw);
        AppendBytes(out, HostFormat(spec.Host("ll", spec.conversion), v));
        break;
      }
      case 'p':
        if (!args.Next(ValueKind::kInteger, raw, real)) break;
        // Flags, width and precision are ignored: a console address prints as eight uppercase
        // digits, 0x1234 as 00001234.
        AppendBytes(out, HostFormat(std::string("%08X"), uint32_t(raw)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (!args.Next(ValueKind::kFloat, raw, real)) break;
        AppendBytes(out, HostFormat(spec.Host("", spec.conversion), real));
        break;
      case 'c':
      case 'C': {
        if (!args.Next(ValueKind::kInteger, raw, real)) break;
        Out piece;
        if (wide_text) {
          // A zero character adds nothing to the piece, but the padding to the field's width still
          // applies.
          if (uint16_t(raw) != 0) AppendUnits(piece, std::u16string(1, char16_t(raw & 0xFFFF)));
        } else if (uint8_t(raw) != 0) {
          AppendBytes(piece, std::string(1, char(raw & 0xFF)));
        }
        AppendPadded(out, piece, spec);
        break;
      }
      case 's':
      case 'S': {
        if (!args.Next(wide_text ? ValueKind::kWideText : ValueKind::kText, raw, real)) break;
        uint32_t address = uint32_t(raw);
        // The precision limits what is read from the source, before any conversion to UTF-8, while
        // the width is applied afterwards to the converted piece.
        uint32_t limit = spec.precision >= 0 ? uint32_t(spec.precision) : kMaxText;
        Out piece;
        if (address == 0) {
          AppendBytes(piece, std::string("(null)").substr(0, limit));
        } else if (wide_text) {
          AppendUnits(piece, ReadWideCString(memory, address, limit));
        } else {
          AppendBytes(piece, memory.ReadCString(address, limit));
        }
        AppendPadded(out, piece, spec);
        break;
      }
      case 'n':
        // The value is still taken, so that the conversions after it get their own.
        args.Next(ValueKind::kInteger, raw, real);  // never written through
        break;
      default:
        // An unknown conversion is copied with its '%', flags and fields. It takes no value of its
        // own, though any '*' in it already has.
        out.append(f.substr(start, i - start));
        break;
    }
  }
  return out;
}

}  // namespace

// Fills only the output that belongs to `kind` and leaves the other as the caller set it.
bool FormatArgs::Next(ValueKind kind, uint64_t& integer, double& real) {
  if (kind == ValueKind::kFloat) {
    real = NextFloat();
  } else {
    integer = NextInteger(kind == ValueKind::kInteger64);
  }
  return true;
}

// Counting starts behind the fixed arguments: with three of them, in r3 to r5, the first integer
// value comes from r6.
ContextArgs::ContextArgs(const rex::PPCContext& ctx, int fixed_integers, int fixed_floats)
    : ctx_(ctx), gpr_(fixed_integers), fpr_(fixed_floats) {}

// A register is returned whole even when `wide` is false, so callers must narrow it. A stack slot
// is eight bytes, and a 32-bit value sits in its low half, which in big-endian order is at offset
// 4.
uint64_t ContextArgs::NextInteger(bool wide) {
  if (gpr_ < rex::abi::kGprCount) return ctx_.r[rex::abi::kFirstGpr + gpr_++];
  uint32_t slot = rex::abi::StackSlotAddress(ctx_.r[1], stack_++);
  return wide ? ctx_.memory->Read<uint64_t>(slot) : ctx_.memory->Read<uint32_t>(slot + 4);
}

// Floats have their own register count but share `stack_` with the integers, so values that
// overflowed from both kinds are read in the order of their slots.
double ContextArgs::NextFloat() {
  if (fpr_ < rex::abi::kFprCount) return ctx_.f[rex::abi::kFirstFpr + fpr_++];
  return ctx_.memory->Read<double>(rex::abi::StackSlotAddress(ctx_.r[1], stack_++));
}

// Past the last value this gives 0. A float is truncated through int64_t, since converting a
// negative double straight to an unsigned type is undefined: -1.5 becomes -1 in 64 bits.
uint64_t ValueArgs::NextInteger(bool /*wide*/) {
  if (next_ >= values_.size()) return 0;
  const FormatValue& v = values_[next_++];
  return v.is_float ? static_cast<uint64_t>(static_cast<int64_t>(v.real)) : v.integer;
}

double ValueArgs::NextFloat() {
  if (next_ >= values_.size()) return 0.0;
  const FormatValue& v = values_[next_++];
  // Taken as signed, so an integer stored as all one bits reads as -1.0.
  return v.is_float ? v.real : static_cast<double>(static_cast<int64_t>(v.integer));
}

// Format calls only Next, which this class overrides, so these untyped reads serve callers that
// use them directly.
uint64_t TypedArgs::NextInteger(bool /*wide*/) {
  if (next_ >= values_.size()) return 0;
  const TypedValue& v = values_[next_++];
  return v.kind == ValueKind::kFloat ? static_cast<uint64_t>(static_cast<int64_t>(v.real)) : v.integer;
}

double TypedArgs::NextFloat() {
  if (next_ >= values_.size()) return 0.0;
  const TypedValue& v = values_[next_++];
  return v.kind == ValueKind::kFloat ? v.real : static_cast<double>(static_cast<int64_t>(v.integer));
}

bool TypedArgs::Next(ValueKind kind, uint64_t& integer, double& real) {
  if (next_ >= values_.size()) return false;
  // Moves on before the kind is compared, so a mismatch uses up its value and later conversions
  // stay in step. The match is exact: "%lld" does not accept a kInteger, and an integer never
  // reaches "%s" as an address.
  const TypedValue& v = values_[next_++];
  if (v.kind != kind) return false;
  integer = v.integer;
  real = v.real;
  return true;
}

std::string FormatText(const rex::Memory& memory, std::string_view format, FormatArgs& args) {
  return Format<char>(memory, format, args);
}

std::u16string FormatWideText(const rex::Memory& memory, std::u16string_view format, FormatArgs& args) {
  return Format<char16_t>(memory, format, args);
}

// With a `count` of 4, "abc" is written with its terminator and gives 3, "abcd" is written without
// one and gives 4, and "abcde" leaves "abcd" and gives -1. A `count` of 0 writes nothing, so the
// buffer is not touched.
int32_t CrtSnprintf(rex::PPCContext& ctx, uint32_t buffer, uint32_t count, uint32_t format, FormatArgs& args) {
  std::string text = FormatText(*ctx.memory, ctx.memory->ReadCString(format), args);
  uint32_t n = uint32_t(std::min<size_t>(text.size(), count));
  if (n != 0) ctx.memory->WriteBytes(buffer, text.data(), n);
  if (text.size() < count) ctx.memory->Write<uint8_t>(buffer + n, 0);
  return text.size() <= count ? int32_t(text.size()) : -1;
}

int32_t CrtSprintfS(rex::PPCContext& ctx, uint32_t buffer, uint32_t size, uint32_t format, FormatArgs& args) {
  if (buffer == 0 || size == 0 || format == 0) {
    REX_CORE_WARN("[console] sprintf_s: invalid parameter");
    return -1;
  }
  std::string text = FormatText(*ctx.memory, ctx.memory->ReadCString(format), args);
  // Equality is refused because the terminator needs a byte too: a size of 4 holds "abc" but not
  // "abcd".
  if (text.size() >= size) {
    REX_CORE_WARN("[console] sprintf_s: {} characters do not fit in {} bytes", text.size(), size);
    ctx.memory->Write<uint8_t>(buffer, 0);
    return -1;
  }
  ctx.memory->WriteCString(buffer, text);
  return int32_t(text.size());
}

int32_t CrtSwprintfS(rex::PPCContext& ctx, uint32_t buffer, uint32_t size_units, uint32_t format, FormatArgs& args) {
  rex::Memory& m = *ctx.memory;
  if (buffer == 0 || size_units == 0 || format == 0) {
    // The buffer can be emptied only when it exists and has room for one unit, which leaves the
    // case of a null format.
    if (buffer != 0 && size_units != 0) m.Write<uint16_t>(buffer, 0);
    REX_CORE_WARN("[console] swprintf_s: invalid parameter");
    return -1;
  }
  std::u16string text = FormatWideText(m, ReadWideCString(m, format), args);
  // Both sides count 16-bit units, not bytes, and the terminator needs one of them.
  if (text.size() >= size_units) {
    REX_CORE_WARN(
        "[console] swprintf_s: invalid parameter: {} units do not "
        "fit in {} units",
        text.size(), size_units);
    m.Write<uint16_t>(buffer, 0);
    return -1;
  }
  WriteWideCString(m, buffer, text);
  return int32_t(text.size());
}

int32_t CrtPrintf(rex::PPCContext& ctx, uint32_t format, FormatArgs& args) {
  std::string text = FormatText(*ctx.memory, ctx.memory->ReadCString(format), args);
  // Written by length as plain bytes, so a '%' in the finished text is not interpreted again. The
  // flush makes the text appear at once.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return int32_t(text.size());
}

// The buffer, size and format fill r3 to r5, hence the 3. `args` reads the live context, so r3 may
// be overwritten with the result only after formatting is done.
void CrtSnprintfEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  ContextArgs args(ctx, 3);
  ctx.r[3] = rex::abi::ToRegister(CrtSnprintf(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), uint32_t(ctx.r[5]), args));
}

void CrtSprintfSEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  ContextArgs args(ctx, 3);
  ctx.r[3] = rex::abi::ToRegister(CrtSprintfS(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), uint32_t(ctx.r[5]), args));
}

void CrtSwprintfSEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  ContextArgs args(ctx, 3);
  ctx.r[3] = rex::abi::ToRegister(CrtSwprintfS(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), uint32_t(ctx.r[5]), args));
}

void CrtPrintfEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  // Only the format is fixed here, so the values start at r4.
  ContextArgs args(ctx, 1);
  ctx.r[3] = rex::abi::ToRegister(CrtPrintf(ctx, uint32_t(ctx.r[3]), args));
}

}  // namespace zt::console
