#include "runtime/rex/graphics/gl_driver.h"

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <initializer_list>
#endif

namespace rex::graphics {

#if defined(__linux__)
namespace {

bool IsDriverLibrary(const char* name) {
  for (const char* part : {"/dri/", "libgallium", "libLLVM", "libEGL_mesa", "libGLX_mesa", "libglapi"}) {
    if (std::strstr(name, part)) return true;
  }
  return false;
}

}  // namespace

void KeepGlDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && IsDriverLibrary(info->dlpi_name)) {
          // Takes a reference that is never dropped: the library stays mapped.
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace rex::graphics

// The leak checker's built-in suppressions: what the OpenGL driver keeps.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/dri/\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\n";
}
#else
void KeepGlDriverLoaded() {}
}  // namespace rex::graphics
#endif
