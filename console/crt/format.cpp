#include "console/crt/format.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// Width and precision past this are taken as this: a format of the game's
// data cannot ask for megabytes of padding.
constexpr int kMaxField = 1024;
constexpr uint32_t kMaxText = 0x10000;

template <typename T>
std::string HostFormat(const std::string& spec, T value) {
  int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), spec.c_str(), value);
  out.resize(size_t(n));
  return out;
}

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

// 16-bit big-endian text at `address` as UTF-8, at most `max_units` units.
std::string WideText(const rex::Memory& memory, uint32_t address, uint32_t max_units) {
  std::string out;
  for (uint32_t i = 0; i < max_units; ++i) {
    uint32_t c = memory.Read<uint16_t>(address + 2 * i);
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < max_units) {
      uint32_t low = memory.Read<uint16_t>(address + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;
  char conversion = 0;

  std::string Host(std::string_view host_length, char conv) const {
    std::string s = "%" + flags;
    if (width >= 0) s += std::to_string(width);
    if (precision >= 0) s += "." + std::to_string(precision);
    s += host_length;
    s += conv;
    return s;
  }
};

int TakeField(std::string_view f, size_t& i, FormatArgs& args, bool* negative) {
  if (i < f.size() && f[i] == '*') {
    ++i;
    auto v = static_cast<int32_t>(args.NextInteger(false));
    *negative = v < 0;
    return std::min<int64_t>(v < 0 ? -int64_t(v) : v, kMaxField);
  }
  int v = -1;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') v = std::min((v < 0 ? 0 : v) * 10 + (f[i++] - '0'), kMaxField);
  return v;
}

}  // namespace

ContextArgs::ContextArgs(const rex::PPCContext& ctx, int fixed_integers, int fixed_floats)
    : ctx_(ctx), gpr_(fixed_integers), fpr_(fixed_floats) {}

uint64_t ContextArgs::NextInteger(bool wide) {
  if (gpr_ < rex::abi::kGprCount) return ctx_.r[rex::abi::kFirstGpr + gpr_++];
  uint32_t slot = rex::abi::StackSlotAddress(ctx_.r[1], stack_++);
  return wide ? ctx_.memory->Read<uint64_t>(slot) : ctx_.memory->Read<uint32_t>(slot + 4);
}

double ContextArgs::NextFloat() {
  if (fpr_ < rex::abi::kFprCount) return ctx_.f[rex::abi::kFirstFpr + fpr_++];
  return ctx_.memory->Read<double>(rex::abi::StackSlotAddress(ctx_.r[1], stack_++));
}

uint64_t ValueArgs::NextInteger(bool /*wide*/) {
  if (next_ >= values_.size()) return 0;
  const FormatValue& v = values_[next_++];
  return v.is_float ? static_cast<uint64_t>(static_cast<int64_t>(v.real)) : v.integer;
}

double ValueArgs::NextFloat() {
  if (next_ >= values_.size()) return 0.0;
  const FormatValue& v = values_[next_++];
  return v.is_float ? v.real : static_cast<double>(static_cast<int64_t>(v.integer));
}

std::string FormatText(const rex::Memory& memory, std::string_view f, FormatArgs& args) {
  std::string out;
  for (size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      out += f[i++];
      continue;
    }
    size_t start = i++;
    Spec spec;
    while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) spec.flags += f[i++];
    bool negative = false;
    spec.width = TakeField(f, i, args, &negative);
    if (negative) spec.flags += '-';
    if (i < f.size() && f[i] == '.') {
      ++i;
      bool negative_precision = false;
      spec.precision = std::max(TakeField(f, i, args, &negative_precision), 0);
      if (negative_precision) spec.precision = -1;
    }
    for (std::string_view prefix : {"I64", "I32", "hh", "ll", "h", "l", "L", "I", "z", "t", "j", "w"}) {
      if (f.substr(i, prefix.size()) == prefix) {
        spec.length = prefix;
        i += prefix.size();
        break;
      }
    }
    if (i >= f.size()) {
      out.append(f.substr(start));
      break;
    }
    spec.conversion = f[i++];
    bool wide = spec.length == "ll" || spec.length == "I64" || spec.length == "j";
    switch (spec.conversion) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i': {
        uint64_t raw = args.NextInteger(wide);
        long long v = wide                   ? static_cast<long long>(raw)
                      : spec.length == "h"  ? static_cast<int16_t>(raw)
                      : spec.length == "hh" ? static_cast<int8_t>(raw)
                                            : static_cast<int32_t>(raw);
        out += HostFormat(spec.Host("ll", 'd'), v);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t raw = args.NextInteger(wide);
        unsigned long long v = wide                   ? raw
                               : spec.length == "h"  ? uint16_t(raw)
                               : spec.length == "hh" ? uint8_t(raw)
                                                     : uint32_t(raw);
        out += HostFormat(spec.Host("ll", spec.conversion), v);
        break;
      }
      case 'p':
        out += HostFormat(std::string("%08X"), uint32_t(args.NextInteger(false)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        out += HostFormat(spec.Host("", spec.conversion), args.NextFloat());
        break;
      case 'c':
      case 'C': {
        uint32_t c = uint32_t(args.NextInteger(false));
        bool wide_char = spec.conversion == 'C' || spec.length == "l" || spec.length == "w";
        std::string text;
        if (wide_char) {
          AppendUtf8(text, c & 0xFFFF);
        } else {
          text = std::string(1, char(c & 0xFF));
        }
        spec.precision = -1;
        out += HostFormat(spec.Host("", 's'), text.c_str());
        break;
      }
      case 's':
      case 'S': {
        uint32_t address = uint32_t(args.NextInteger(false));
        bool wide_text = spec.conversion == 'S' || spec.length == "l" || spec.length == "w";
        uint32_t limit = spec.precision >= 0 ? uint32_t(spec.precision) : kMaxText;
        std::string text = address == 0 ? std::string("(null)")
                           : wide_text  ? WideText(memory, address, limit)
                                        : memory.ReadCString(address, limit);
        out += HostFormat(spec.Host("", 's'), text.c_str());
        break;
      }
      case 'n':
        args.NextInteger(false);  // never written through
        break;
      default:
        out.append(f.substr(start, i - start));
        break;
    }
  }
  return out;
}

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
  if (text.size() >= size) {
    REX_CORE_WARN("[console] sprintf_s: {} characters do not fit in {} bytes", text.size(), size);
    ctx.memory->Write<uint8_t>(buffer, 0);
    return -1;
  }
  ctx.memory->WriteCString(buffer, text);
  return int32_t(text.size());
}

int32_t CrtPrintf(rex::PPCContext& ctx, uint32_t format, FormatArgs& args) {
  std::string text = FormatText(*ctx.memory, ctx.memory->ReadCString(format), args);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return int32_t(text.size());
}

void CrtSnprintfEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  ContextArgs args(ctx, 3);
  ctx.r[3] = rex::abi::ToRegister(CrtSnprintf(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), uint32_t(ctx.r[5]), args));
}

void CrtSprintfSEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  ContextArgs args(ctx, 3);
  ctx.r[3] = rex::abi::ToRegister(CrtSprintfS(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), uint32_t(ctx.r[5]), args));
}

void CrtPrintfEntry(rex::PPCContext& ctx, uint8_t* /*base*/) {
  ContextArgs args(ctx, 1);
  ctx.r[3] = rex::abi::ToRegister(CrtPrintf(ctx, uint32_t(ctx.r[3]), args));
}

}  // namespace zt::console
