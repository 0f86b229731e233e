#include "launcher/title_ids.h"

// Given by the build (launcher/CMakeLists.txt) for this file alone.
#if !defined(ZT_GAME_TITLE_ID) || !defined(ZT_PROTOTYPE_TITLE_ID) || !defined(ZT_RELEASE_TITLE_IDS_SUPPLIED)
#error "the build sets ZT_GAME_TITLE_ID, ZT_PROTOTYPE_TITLE_ID and ZT_RELEASE_TITLE_IDS_SUPPLIED"
#endif

namespace zt::launcher {

uint32_t GameTitleId() { return ZT_GAME_TITLE_ID; }
uint32_t PrototypeTitleId() { return ZT_PROTOTYPE_TITLE_ID; }
bool TitleIdsSupplied() { return ZT_RELEASE_TITLE_IDS_SUPPLIED != 0; }

}  // namespace zt::launcher
