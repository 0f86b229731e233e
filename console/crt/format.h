#pragma once
// The C runtime's formatted print over console memory: printf, _snprintf
// and sprintf_s, one engine for all, also for host code that formats a
// game's printf-style call (the debug print). Conversions: d i u o x X c s
// p e E f F g G a A %, with flags, width, precision ('*' too) and the
// length prefixes h hh l ll L I I32 I64 z t j; %s takes a console address
// of 8-bit text, %ls/%S of 16-bit big-endian text (written as UTF-8). %n
// writes nothing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rex {
class Memory;
struct PPCContext;
}  // namespace rex

namespace zt::console {

// Where the values of a format come from, one at a time.
class FormatArgs {
 public:
  virtual ~FormatArgs() = default;
  virtual uint64_t NextInteger(bool wide) = 0;
  virtual double NextFloat() = 0;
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

// Formats `format` with values from `args`; texts named by %s are read
// from `memory`.
std::string FormatText(const rex::Memory& memory, std::string_view format, FormatArgs& args);

// _snprintf: at most `count` characters; the terminator only when there is
// room; the length written, or -1 when the text was cut.
int32_t CrtSnprintf(rex::PPCContext& ctx, uint32_t buffer, uint32_t count, uint32_t format, FormatArgs& args);
// sprintf_s: the text and its terminator when they fit in `size` bytes and
// the length; otherwise the buffer is left empty and the answer is -1.
int32_t CrtSprintfS(rex::PPCContext& ctx, uint32_t buffer, uint32_t size, uint32_t format, FormatArgs& args);
// printf: to the host's standard output; the length.
int32_t CrtPrintf(rex::PPCContext& ctx, uint32_t format, FormatArgs& args);

// The guest function table's entries: the values after the format come
// from the context (ContextArgs).
void CrtSnprintfEntry(rex::PPCContext& ctx, uint8_t* base);
void CrtSprintfSEntry(rex::PPCContext& ctx, uint8_t* base);
void CrtPrintfEntry(rex::PPCContext& ctx, uint8_t* base);

}  // namespace zt::console
