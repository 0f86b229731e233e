// The two pre-render maps of the city, drawn once before the first frame:
// A the depth map seen from above, B the light map.
#include "game/guest/render/render_services.h"

namespace zt::guest::render {

void PrerenderPassA(rex::PPCContext&) {}
void PrerenderPassB(rex::PPCContext&) {}

}  // namespace zt::guest::render
