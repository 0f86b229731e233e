#pragma once
// The title identifiers the launcher accepts, from the release data
// (release/title_ids.txt).
#include <cstdint>

namespace zt::launcher {

// The game's own identifier: the only one a game copy may carry.
uint32_t GameTitleId();
// The prototype build's identifier, accepted for content packs only.
uint32_t PrototypeTitleId();
// False while the two are this repository's placeholders, not the
// release's: the launcher then cannot recognise a player's own copy.
bool TitleIdsSupplied();

}  // namespace zt::launcher
