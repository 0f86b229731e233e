#pragma once
// More of the console C runtime: qsort with the caller's comparator reached
// through the guest function table, bounded case-insensitive compare,
// character classes and case, the bounded formatter the renderer names its
// textures with, and floor, sqrt and pow.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

class FormatArgs;

// qsort(base, count, size, comparator): orders `count` elements of `size`
// bytes with comparator(a, b) (console addresses of two elements; negative,
// 0 or positive) called through the function table. Equal elements keep
// their order, so a sort gives the same result on every run. Elements are
// compared where they lie and moved once at the end.
void CrtQsort(rex::PPCContext& ctx, uint32_t base, uint32_t count, uint32_t size, uint32_t comparator);
// _strnicmp: at most `count` bytes, ASCII letters folded to lower case.
int32_t CrtCompareNoCaseN(rex::PPCContext& ctx, uint32_t a, uint32_t b, uint32_t count);

// Character class bits (iswctype): the classes of `c` that `mask` asks
// for. ASCII only; other characters have no class.
inline constexpr uint32_t kCharUpper = 0x001, kCharLower = 0x002, kCharDigit = 0x004, kCharSpace = 0x008,
                          kCharPunct = 0x010, kCharControl = 0x020, kCharBlank = 0x040, kCharHex = 0x080,
                          kCharAlpha = 0x100;
uint32_t CrtWideCharClass(rex::PPCContext& ctx, uint32_t c, uint32_t mask);
// toupper over ASCII; other values come back as they are.
int32_t CrtToupper(rex::PPCContext& ctx, int32_t c);

double CrtFloor(rex::PPCContext& ctx, double x);
double CrtSqrt(rex::PPCContext& ctx, double x);
// pow in double precision.
double CrtPow(rex::PPCContext& ctx, double x, double y);

// _snprintf_s: the text cut to at most `count` characters (0xFFFFFFFF: as
// many as fit) and to `size` - 1, always terminated; the length, or -1 when
// the text was cut. A null buffer or a size of 0 writes nothing and gives -1.
int32_t CrtFormatWithEngineB(rex::PPCContext& ctx, uint32_t buffer, uint32_t size, uint32_t count, uint32_t format,
                             FormatArgs& args);
// Its table entry: the values after the format come from the context.
void CrtFormatWithEngineBEntry(rex::PPCContext& ctx, uint8_t* base);

}  // namespace zt::console
