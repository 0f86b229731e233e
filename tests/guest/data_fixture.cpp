#include "tests/guest/data_fixture.h"

#include <algorithm>

#include "console/crt/platform_string.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "console/sys/vfs.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/startup_resources.h"

namespace zt::guest::testing {

DataTest::DataTest() {
  core::RegisterCoreDataFunctions(env().functions());
  console::platform().vfs().Mount("game", game_folder.path());
  console::platform().set_dirty_disc_handler([this](uint32_t) { ++dirty_disc; });
  core::SongCatalogueConstruct(ctx(), catalogue());
  console::RtlInitializeCriticalSection(ctx(), image::Read(image::kStringPoolLock));
}

void DataTest::WriteGameFile(std::string_view path, std::string_view content) {
  std::string relative(path);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  zt::testing::WriteFile(game_folder.path() / relative, content);
}

uint32_t DataTest::GuestString(std::string_view text) {
  uint32_t a = Block(uint32_t(text.size()) + 1);
  memory().WriteCString(a, text);
  return a;
}

uint32_t DataTest::PlatformString(std::string_view text) {
  uint32_t s = Block(sizeof(console::PlatformString));
  console::StringInit(ctx(), s);
  console::StringAssign(ctx(), s, text);
  return s;
}

uint32_t DataTest::catalogue() const { return image::Read(image::kSongCatalogue); }

}  // namespace zt::guest::testing
