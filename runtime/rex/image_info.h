#pragma once
// The image record the program hands the runtime: where the console code
// lies and the guest function table that maps console addresses to host
// functions.
#include <cstdint>

namespace rex {

struct PPCContext;

// Every generated, overriding or hooked function has this form.
using PPCFunc = void(PPCContext& ctx, uint8_t* base);

// One row of the guest function table. The table is sorted by ascending
// console address and ends with an all-zero row.
struct PPCFuncMapping {
  uint64_t guest;
  PPCFunc* host;
};

struct PPCImageInfo {
  uint32_t code_base = 0;
  uint32_t code_size = 0;
  uint32_t image_base = 0;
  uint32_t image_size = 0;
  const PPCFuncMapping* func_mappings = nullptr;
  uint8_t reserved[24] = {};  // the runtime's; programs leave it zero
};

}  // namespace rex
