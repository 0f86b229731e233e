#pragma once
// The built-in shader creation: fills 27 of the 28 slots of the
// ShaderSetTable from the built-in programs, once, on the loading thread
// at the renderer's start-up. 25 sets through CreateShaderSet, the sets of
// slots 15 and 19 by a vertex-only sequence; slot 7 stays empty. No result
// is tested: a set that fails stays as the failure left it and the next
// set is made as usual.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::shaders {

// The vertex layouts A-K of the sets.
enum class Layout : uint8_t { kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK };

struct ShaderSetRow {
  uint32_t slot;
  Layout layout;
  uint32_t vertex_program;                // index of BuiltinProgram
  std::optional<uint32_t> pixel_program;  // none: the vertex-only sequence
};
// The 27 rows in creation order.
std::span<const ShaderSetRow> ShaderSetRows();
// A layout's element list, end element included, as the game lays it
// (12 big-endian bytes per element), and its stride.
std::vector<uint8_t> LayoutElements(Layout layout);
uint32_t LayoutStride(Layout layout);

// The host programs that stand for the game's shaders (the built-in ones
// and those of its shader files), registered with the back-end's program
// table. The program does it before the game starts: the loading frames
// draw the interface while the loading thread is still making the
// renderer. Registering again replaces the same programs.
void RegisterHostPrograms();

void CreateBuiltinShaders(rex::PPCContext& ctx);

}  // namespace zt::guest::shaders
