#pragma once
// The runtime's content store as the platform's content source: the game
// enumerates, queries and opens exactly the packs that the store holds
// (rex::system::xam::ContentManager), in its order and with its names.
#include <cstdint>
#include <vector>

#include "console/sys/content.h"

namespace zt::console {

class ContentStoreSource : public ContentSource {
 public:
  // The store of the current kernel state, looked up at each call: none
  // lists nothing.
  std::vector<ContentPackage> List(uint32_t title_id, uint32_t content_type) const override;
  bool DeviceSpace(uint64_t* total, uint64_t* free) const override;
};

}  // namespace zt::console
