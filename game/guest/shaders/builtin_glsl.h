#pragma once
// The GLSL bodies of the built-in programs (each defines `void zt_main()`
// over the names of rex/graphics/gl_program.h). Every body reads its float
// constants by the registers of its constant table and its literal values
// written inline.
#include <cstdint>
#include <string>

namespace zt::guest::shaders {

// Program index as BuiltinProgram numbers them (0-15 V01-V16, 16-38 P01-P23).
std::string BuiltinProgramBody(uint32_t program);

// By kind: empty for a number that is not of that kind.
std::string VertexProgramBody(uint32_t number);       // V01-V16
std::string ScenePixelProgramBody(uint32_t number);   // the scene programs among P01-P23
std::string ScreenPixelProgramBody(uint32_t number);  // the screen passes among P01-P23

}  // namespace zt::guest::shaders
