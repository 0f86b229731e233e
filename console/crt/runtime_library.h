#pragma once
// The console C runtime as the game calls it, over console memory: the
// allocation operators on the guest heap, memory and text functions, text
// to number, the platform's rand, and the exit list. Addresses are console
// addresses.
#include <cstdint>
#include <string_view>

namespace rex {
struct PPCContext;
}

namespace zt::console {

// operator new: a 16-byte aligned block; it never comes back without
// memory: an exhausted heap ends the game with a message (see
// Platform::set_out_of_memory_handler). Size 0 gives a block of its own.
uint32_t OperatorNew(rex::PPCContext& ctx, uint32_t size);
// operator delete; 0 is ignored.
void OperatorDelete(rex::PPCContext& ctx, uint32_t block);
// operator new[] / delete[] of a plain array: the same as the above.
uint32_t OperatorNewArray(rex::PPCContext& ctx, uint32_t size);
void OperatorDeleteArray(rex::PPCContext& ctx, uint32_t block);

// new T[count] of objects with a destructor: the count is kept just before
// the first element, which is 16-byte aligned; the caller runs the
// constructors. Never comes back without memory.
uint32_t NewCountedArray(rex::PPCContext& ctx, uint32_t count, uint32_t element_size);
uint32_t CountedArrayCount(rex::PPCContext& ctx, uint32_t array);
// delete[] of such an array (the caller has run the destructors, last
// first, CountedArrayCount times); 0 is ignored.
void DeleteCountedArray(rex::PPCContext& ctx, uint32_t array);

// memcpy (overlapping ranges are copied as memmove does) and memset; both
// answer `dest`.
uint32_t CrtMemcpy(rex::PPCContext& ctx, uint32_t dest, uint32_t source, uint32_t size);
uint32_t CrtMemset(rex::PPCContext& ctx, uint32_t dest, int32_t value, uint32_t size);

// atoi: leading white space, an optional sign, decimal digits up to the
// first other character; 0 without digits; saturated at the int32 range.
// atoi and atof read a number from at most this many characters of its
// text; the rest is never looked at.
inline constexpr uint32_t kNumberTextLimit = 512;
int32_t CrtAtoi(rex::PPCContext& ctx, uint32_t text);
// atoi's reading of host text.
int32_t DecimalInt32(std::string_view text);
// atof: leading white space, then a decimal number (sign, digits, point,
// exponent) or inf/nan; 0 without one.
double CrtAtof(rex::PPCContext& ctx, uint32_t text);

// The platform's rand: 0..32767, one sequence per thread, seed 1 until
// srand.
int32_t CrtRand(rex::PPCContext& ctx);
void CrtSrand(rex::PPCContext& ctx, uint32_t seed);

// strncmp over bytes as unsigned, wcscmp over 16-bit big-endian units:
// negative, 0 or positive.
int32_t CrtStrncmp(rex::PPCContext& ctx, uint32_t a, uint32_t b, uint32_t count);
int32_t CrtWcscmp(rex::PPCContext& ctx, uint32_t a, uint32_t b);

// _stricmp over bytes, ASCII letters folded to lower case: negative, 0 or
// positive.
int32_t CrtCompareNoCase(rex::PPCContext& ctx, uint32_t a, uint32_t b);
// strcpy_s and strncpy_s (at most `count` bytes of `source`): 0, or 22
// (EINVAL) for a null destination or source or a size of 0, or 34 (ERANGE)
// when the text and its terminator do not fit in `size` bytes; on any
// failure a given destination is left empty.
int32_t CrtStrcpyS(rex::PPCContext& ctx, uint32_t dest, uint32_t size, uint32_t source);
int32_t CrtStrncpyS(rex::PPCContext& ctx, uint32_t dest, uint32_t size, uint32_t source, uint32_t count);
// strchr: the address of the first byte `ch` (its terminator for 0), or 0.
uint32_t CrtStrchr(rex::PPCContext& ctx, uint32_t text, int32_t ch);

// atexit: adds a console function to the exit list; 0 on success.
int32_t CrtAtexit(rex::PPCContext& ctx, uint32_t function);
// Runs the exit list, the last added first (functions added while it runs
// run too), through the function table.
void RunExitList(rex::PPCContext& ctx);

}  // namespace zt::console
