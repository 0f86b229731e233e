#pragma once
// Encoding a fetch node into the graphics processor's 12-byte texture-fetch
// instruction, with the sampler set-up that the state table gives for the
// node's fetch slot printed into the listing text.
#include <cstdint>

#include "game/guest/objects/alu_encoding.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::objects {

namespace fetch {
inline constexpr BitField kOpcode{0, 0, 5};
inline constexpr BitField kSourceRegister{0, 5, 6};
inline constexpr BitField kSourceFlag{0, 11, 1};
inline constexpr BitField kDestinationRegister{0, 12, 6};
inline constexpr BitField kDestinationFlag{0, 18, 1};
inline constexpr BitField kSamplerFlag{0, 19, 1};
inline constexpr BitField kFetchConstant{0, 20, 5};
inline constexpr BitField kCoordinateMode{0, 25, 1};
inline constexpr BitField kSourceSelect[3] = {{0, 26, 2}, {0, 28, 2}, {0, 30, 2}};
inline constexpr BitField kDestinationSelects{1, 0, 12};
// Settings 0 to 8 in W1, then 9 and 10 in W2.
inline constexpr BitField kSetting[11] = {{1, 12, 2}, {1, 14, 2}, {1, 16, 2}, {1, 18, 3}, {1, 21, 3}, {1, 24, 2},
                                          {1, 26, 2}, {1, 28, 1}, {1, 29, 2}, {2, 1, 1},  {2, 0, 1}};
inline constexpr BitField kPredicated{1, 31, 1};
inline constexpr BitField kCleared{2, 2, 14};
inline constexpr BitField kOffset[3] = {{2, 16, 5}, {2, 21, 5}, {2, 26, 5}};
inline constexpr BitField kCondition{2, 31, 1};
}  // namespace fetch

void EncodeFetchNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction, uint32_t context);
// The 3-bit select of component c for selector v; above 7 reported, 0.
uint32_t MapComponentSelect(rex::PPCContext& ctx, uint32_t component, uint32_t selector);

void RegisterFetchFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::objects
