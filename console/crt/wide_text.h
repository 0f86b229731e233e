#pragma once
// The console C runtime's plain text functions over 16-bit and 8-bit texts
// in console memory, and the wide scanner and text-to-number conversion the
// text layout's inline codes use. 16-bit texts are zero-terminated
// big-endian units.
#include <cstdint>
#include <string>
#include <string_view>

namespace rex {
class Memory;
struct PPCContext;
}  // namespace rex

namespace zt::console {

class FormatArgs;

// The 16-bit text at `address`, at most `max_units` units (without its
// terminator).
std::u16string ReadWideCString(const rex::Memory& memory, uint32_t address, uint32_t max_units = 0x10000);
// Writes `text` and a terminator at `address`.
void WriteWideCString(const rex::Memory& memory, uint32_t address, std::u16string_view text);

// wcscpy: the text at `source` and its terminator to `dest`; `dest`.
uint32_t CrtWcscpy(rex::PPCContext& ctx, uint32_t dest, uint32_t source);
// wcslen and strlen: the units or bytes before the terminator.
uint32_t CrtWcslen(rex::PPCContext& ctx, uint32_t text);
uint32_t CrtStrlen(rex::PPCContext& ctx, uint32_t text);
// strncpy: `count` bytes into `dest`: the text at `source` and zeros after
// it; no terminator when the text holds `count` bytes or more. `dest`.
uint32_t CrtStrncpy(rex::PPCContext& ctx, uint32_t dest, uint32_t source, uint32_t count);

// swscanf over 16-bit texts: reads `text` as the 16-bit `format` says,
// storing each converted value at the next console address `targets`
// gives. White space in the format skips any in the text, other units must
// match; conversions d i u o x X (with '*', a width and the lengths hh h l
// ll I64) and n; %% matches itself. Any other conversion ends the scan.
// The number of values stored, or -1 when the text ends before the first
// conversion.
int32_t CrtScanWithEngineB(rex::PPCContext& ctx, uint32_t text, uint32_t format, FormatArgs& targets);
// Its table entry: the target addresses after the format come from the
// context.
void CrtScanWithEngineBEntry(rex::PPCContext& ctx, uint8_t* base);
// _wtol: white space, an optional sign and decimal digits of the 16-bit
// text; 0 without digits; saturated at the int32 range (as atoi).
int32_t CrtTextToLongB(rex::PPCContext& ctx, uint32_t text);

}  // namespace zt::console
