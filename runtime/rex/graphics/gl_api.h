#pragma once
// The one place the OpenGL 3.3 core API is included from. The entry points
// are the system library's own exports (Mesa's and the vendors' libGL on
// Linux); code of the graphics layer includes this header, never GL's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
