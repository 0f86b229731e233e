#pragma once
// The game program's application on the runtime's template.
#include <memory>

#include "runtime/rex/app.h"

namespace ztr {

class ZantorraApp : public rex::ReXApp {
 public:
  explicit ZantorraApp(rex::ui::WindowedAppContext& context);
  ~ZantorraApp() override;

  void ResolveGameDataRoot(rex::PathConfig& paths) override;
};

std::unique_ptr<rex::ReXApp> CreateZantorraApp(rex::ui::WindowedAppContext& context);

// The image record handed to the runtime.
rex::PPCImageInfo ZantorraImageInfo();

// Searches from `start` upwards for "assets", then "Game Files", holding
// default.xex; empty when there is none.
std::filesystem::path FindGameDataFolder(const std::filesystem::path& start);

// Tells the player that the game files are missing and ends the process
// with exit code 1.
[[noreturn]] void NoGameFiles();

}  // namespace ztr
