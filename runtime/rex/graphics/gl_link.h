#pragma once
// Compiling and linking GLSL programs on the current context.
#include <cstdint>
#include <string>
#include <vector>

namespace rex::graphics {

// A program from a vertex and a pixel stage (pixel empty: none); with
// `feedback` names, those vertex outputs are captured interleaved by
// transform feedback. 0 with the compiler's or linker's log in `log`.
uint32_t LinkProgram(const std::string& vertex, const std::string& pixel, std::string* log,
                     const std::vector<std::string>& feedback = {});

}  // namespace rex::graphics
