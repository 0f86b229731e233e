#include "runtime/rex/graphics/gl_backend.h"

namespace rex::graphics {

std::shared_ptr<Backend> CreateGlBackend(std::shared_ptr<GlSurface> /*surface*/, const GlBackendOptions& /*options*/,
                                         std::string* error) {
  if (error) *error = "this build has no OpenGL back-end yet";
  return nullptr;
}

}  // namespace rex::graphics
