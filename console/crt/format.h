#pragma once
// The C runtime's formatted print over console memory: printf, _snprintf,
// sprintf_s and swprintf_s, one engine for all, also for host code that
// formats a game's printf-style call (the debug print). Conversions: d i u
// o x X c s p e E f F g G a A %, with flags, width, precision ('*' too) and
// the length prefixes h hh l ll L I I32 I64 z t j w. The engine has two
// modes: 8-bit, where %s and %hs take a console address of 8-bit text and
// %S, %ls and %ws one of 16-bit big-endian text (written as UTF-8), and
// 16-bit, where the format and the result are 16-bit units and %s, %ls and
// %ws take 16-bit text (copied unit by unit), %S and %hs 8-bit text (each
// byte one unit); %c and %C likewise. %n writes nothing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rex {
class Memory;
struct PPCContext;
}  // namespace rex

namespace zt::console {

// What a conversion takes: a 32-bit integer (d i u o x X c p n, the
// field '*'), a 64-bit one (ll, I64 and j), a floating-point number, or the
// console address of 8-bit or of 16-bit text.
enum class ValueKind : uint8_t { kInteger, kInteger64, kFloat, kText, kWideText };

// Where the values of a format come from, one at a time.
class FormatArgs {
 public:
  virtual ~FormatArgs() = default;
  virtual uint64_t NextInteger(bool wide) = 0;
  virtual double NextFloat() = 0;
  // The next value for a conversion of `kind`, into `integer` (integers and
  // addresses) or `real`; false when there is none that serves it, and the
  // conversion then prints nothing. By default every value serves every
  // kind: NextFloat for floats, NextInteger otherwise.
  virtual bool Next(ValueKind kind, uint64_t& integer, double& real);
};

// The values after the fixed arguments of a call as rex::Call placed them:
// integers in the next registers of r3..r10, floats in f1..f13, the rest
// in stack slots in order.
class ContextArgs : public FormatArgs {
 public:
  ContextArgs(const rex::PPCContext& ctx, int fixed_integers, int fixed_floats = 0);
  uint64_t NextInteger(bool wide) override;
  double NextFloat() override;

 private:
  const rex::PPCContext& ctx_;
  int gpr_;
  int fpr_;
  int stack_ = 0;
};

// Values given by host code.
struct FormatValue {
  bool is_float = false;
  uint64_t integer = 0;  // integers and console addresses
  double real = 0;
};
class ValueArgs : public FormatArgs {
 public:
  explicit ValueArgs(std::span<const FormatValue> values) : values_(values) {}
  uint64_t NextInteger(bool wide) override;
  double NextFloat() override;

 private:
  std::span<const FormatValue> values_;
  size_t next_ = 0;
};

// A list of values that each say what they are, for formats that come from
// data (a player's or a content pack's texts): a conversion whose kind does
// not match its value takes that value and prints nothing, and so does
// every conversion past the last value.
struct TypedValue {
  ValueKind kind = ValueKind::kInteger;
  uint64_t integer = 0;  // integers and console addresses
  double real = 0;

  static constexpr TypedValue Integer(uint32_t v) { return {ValueKind::kInteger, v, 0}; }
  static constexpr TypedValue Integer64(uint64_t v) { return {ValueKind::kInteger64, v, 0}; }
  static constexpr TypedValue Float(double v) { return {ValueKind::kFloat, 0, v}; }
  static constexpr TypedValue Text(uint32_t address) { return {ValueKind::kText, address, 0}; }
  static constexpr TypedValue WideText(uint32_t address) { return {ValueKind::kWideText, address, 0}; }
};
class TypedArgs : public FormatArgs {
 public:
  explicit TypedArgs(std::span<const TypedValue> values) : values_(values) {}
  // Untyped reads: the next value whatever its kind, 0 past the end.
  uint64_t NextInteger(bool wide) override;
  double NextFloat() override;
  bool Next(ValueKind kind, uint64_t& integer, double& real) override;

 private:
  std::span<const TypedValue> values_;
  size_t next_ = 0;
};

// Formats `format` with values from `args`; texts named by %s are read
// from `memory`.
std::string FormatText(const rex::Memory& memory, std::string_view format, FormatArgs& args);
// The same engine in its 16-bit mode: a format of 16-bit units gives 16-bit
// units.
std::u16string FormatWideText(const rex::Memory& memory, std::u16string_view format, FormatArgs& args);

// _snprintf: at most `count` characters; the terminator only when there is
// room; the length written, or -1 when the text was cut.
int32_t CrtSnprintf(rex::PPCContext& ctx, uint32_t buffer, uint32_t count, uint32_t format, FormatArgs& args);
// sprintf_s: the text and its terminator when they fit in `size` bytes and
// the length; otherwise the buffer is left empty and the answer is -1.
int32_t CrtSprintfS(rex::PPCContext& ctx, uint32_t buffer, uint32_t size, uint32_t format, FormatArgs& args);
// swprintf_s over 16-bit texts (and vswprintf_s, with the caller's
// values): the text and its terminator in console byte order when they fit
// in `size_units` units, and the length in units; otherwise the buffer is
// left empty, the invalid parameter is logged and the answer is -1. Nothing
// is written past `size_units`.
int32_t CrtSwprintfS(rex::PPCContext& ctx, uint32_t buffer, uint32_t size_units, uint32_t format, FormatArgs& args);
// printf: to the host's standard output; the length.
int32_t CrtPrintf(rex::PPCContext& ctx, uint32_t format, FormatArgs& args);

// The guest function table's entries: the values after the format come
// from the context (ContextArgs).
void CrtSnprintfEntry(rex::PPCContext& ctx, uint8_t* base);
void CrtSprintfSEntry(rex::PPCContext& ctx, uint8_t* base);
void CrtSwprintfSEntry(rex::PPCContext& ctx, uint8_t* base);
void CrtPrintfEntry(rex::PPCContext& ctx, uint8_t* base);

}  // namespace zt::console
