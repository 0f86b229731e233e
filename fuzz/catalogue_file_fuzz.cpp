// Feeds arbitrary text as a pack's catalogue file: the catalogue either
// takes the whole pack or nothing of it, its lists stay in ascending id
// order without a repeated id, every listed record belongs to a listed
// pack, and removing the pack again gives back every block it took.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/crt/platform_list.h"
#include "fuzz/guest_console.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "runtime/rex/kernel/thread.h"

namespace core = zt::guest::core;

namespace {

void CheckList(rex::Memory& m, uint32_t list, uint32_t id_offset, uint32_t pack_offset, const std::vector<uint32_t>& packs) {
  bool first = true;
  uint32_t last = 0;
  for (uint32_t r : zt::console::ListValues(m, list)) {
    uint32_t id = m.Read<uint32_t>(r + id_offset);
    if (!first && id <= last) std::abort();
    first = false;
    last = id;
    if (pack_offset != 0xFFFFFFFF) {
      uint32_t pack = m.Read<uint32_t>(r + pack_offset);
      if (std::find(packs.begin(), packs.end(), pack) == packs.end()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  static const bool files = [] {
    console.WriteFile("Fuzz/Unlock_firework_Icons.tga", "icons");
    console.WriteFile("Fuzz/shape.txt", "1 2 3\n");
    return true;
  }();
  (void)files;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  const uint32_t catalogue = zt::guest::image::Read(zt::guest::image::kSongCatalogue);
  static const uint32_t root = console.Text("game:\\Fuzz\\");
  const uint64_t blocks = m.heap().live_blocks();

  console.WriteFile("Fuzz/contents.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  bool fatal = false;
  uint32_t pack = 0;
  try {
    pack = core::ParseCatalogueFile(ctx, catalogue, root);
  } catch (const rex::kernel::ThreadExit&) {
    fatal = true;  // a shape file the text names is missing: the damaged-disc error
  }
  std::vector<uint32_t> packs = zt::console::ListValues(m, catalogue + offsetof(core::SongCatalogue, packs));
  if (!fatal && packs.size() != (pack != 0 ? 1u : 0u)) std::abort();
  CheckList(m, catalogue + offsetof(core::SongCatalogue, packs), offsetof(core::CataloguePack, id), 0xFFFFFFFF, packs);
  CheckList(m, catalogue + offsetof(core::SongCatalogue, tracks), offsetof(core::CatalogueTrack, id),
            offsetof(core::CatalogueTrack, pack), packs);
  CheckList(m, catalogue + offsetof(core::SongCatalogue, models), offsetof(core::CatalogueModel, id),
            offsetof(core::CatalogueModel, pack), packs);
  for (uint32_t p : packs) core::RemoveCataloguePack(ctx, catalogue, m.View<core::CataloguePack>(p)->id);
  if (zt::console::ListSize(m, catalogue + offsetof(core::SongCatalogue, tracks)) != 0) std::abort();
  if (zt::console::ListSize(m, catalogue + offsetof(core::SongCatalogue, models)) != 0) std::abort();
  if (!fatal && m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
