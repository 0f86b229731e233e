#pragma once
// The one place the OpenGL 3.3 core API is included from. On Linux the entry
// points are the system library's own exports (Mesa's and the vendors'
// libGL); on Windows, where opengl32 exports only OpenGL 1.1, each is a
// pointer that LoadGlEntryPoints fills once a context is current (the list
// is gl_functions.inc). Code of the graphics layer includes this header,
// never GL's.
#ifdef _WIN32
#include <string>

#include <GL/glcorearb.h>

#define REX_GL_FUNCTION(name, type) extern type rex_##name;
#include "runtime/rex/graphics/gl_functions.inc"
#undef REX_GL_FUNCTION

namespace rex::graphics {
// Looks every entry point up through `lookup` (the window library's lookup,
// which also finds opengl32's own exports). False, with the first missing
// name in `missing`, when the driver lacks one.
bool LoadGlEntryPoints(void* (*lookup)(const char* name), std::string* missing);
}  // namespace rex::graphics

// Each call goes through its pointer.
#include "runtime/rex/graphics/gl_names.inc"
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#endif
