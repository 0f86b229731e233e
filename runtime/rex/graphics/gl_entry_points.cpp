// The OpenGL entry points of the Windows build (see gl_api.h).
#ifdef _WIN32
#include "runtime/rex/graphics/gl_api.h"

// Each pointer starts null, so no GL call may be made before LoadGlEntryPoints has filled them.
#define REX_GL_FUNCTION(name, type) type rex_##name = nullptr;
#include "runtime/rex/graphics/gl_functions.inc"
#undef REX_GL_FUNCTION

namespace rex::graphics {

bool LoadGlEntryPoints(void* (*lookup)(const char* name), std::string* missing) {
  bool all = true;
// A missing name does not end the run: the later pointers are still looked up, and `all`, cleared
// at the first miss, keeps `missing` on that first name.
#define REX_GL_FUNCTION(name, type)                                    \
  rex_##name = reinterpret_cast<type>(lookup(#name));                  \
  if (!rex_##name && all) {                                            \
    all = false;                                                       \
    if (missing) *missing = #name;                                     \
  }
#include "runtime/rex/graphics/gl_functions.inc"
#undef REX_GL_FUNCTION
  return all;
}

}  // namespace rex::graphics
#endif  // _WIN32
