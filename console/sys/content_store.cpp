/*
 * Adapts the runtime's content manager to the ContentSource interface by copying each of its
 * records into a ContentPackage, folder included, so a package can later be mounted without asking
 * the store again.
 */
#include "console/sys/content_store.h"

#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/system/xam/content_manager.h"

namespace zt::console {
namespace {

// Null when there is no kernel state or it has no content manager; both callers must check.
rex::system::xam::ContentManager* Store() {
  rex::system::KernelState* kernel = rex::system::kernel_state();
  return kernel != nullptr ? kernel->content_manager() : nullptr;
}

}  // namespace

std::vector<ContentPackage> ContentStoreSource::List(uint32_t title_id, uint32_t content_type) const {
  std::vector<ContentPackage> packages;
  rex::system::xam::ContentManager* store = Store();
  if (store == nullptr) return packages;
  for (const auto& record :
       store->ListContent(rex::system::xam::kContentDeviceAny, 0, content_type, title_id)) {
    ContentPackage package;
    package.device_id = record.device_id;
    package.content_type = record.content_type;
    package.display_name = rex::system::xam::ContentDisplayName(record);
    package.file_name = rex::system::xam::ContentFileName(record);
    package.folder = store->ContentFolder(record);
    packages.push_back(std::move(package));
  }
  return packages;
}

bool ContentStoreSource::DeviceSpace(uint64_t* total, uint64_t* free) const {
  rex::system::xam::ContentManager* store = Store();
  // Without a store the outputs stay untouched and the answer is false, which means the size is
  // unknown.
  return store != nullptr && store->DeviceSpace(total, free);
}

}  // namespace zt::console
