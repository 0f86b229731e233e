#pragma once
// RaiseFatalError with a message text of the registry: the text is put on
// the guest stack for the call when the image's address of it is not known.
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"

namespace zt::guest::core {

[[noreturn]] inline void RaiseFatalError(rex::PPCContext& ctx, const image::String& text) {
  GuestText message(ctx, image::Read(*ctx.memory, text));
  RaiseFatalError(ctx, message.address());
}

}  // namespace zt::guest::core
