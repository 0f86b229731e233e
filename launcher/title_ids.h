#pragma once
// The title identifiers the launcher accepts, set by the build settings
// ZT_GAME_TITLE_ID and ZT_PROTOTYPE_TITLE_ID.
#include <cstdint>

namespace zt::launcher {

// The game's own identifier: the only one a game copy may carry.
uint32_t GameTitleId();
// The prototype build's identifier, accepted for content packs only.
uint32_t PrototypeTitleId();

}  // namespace zt::launcher
