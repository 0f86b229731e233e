#include "game/src/zantorra_app.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"

namespace ztr {
namespace fs = std::filesystem;
namespace {

// The guest function table; it ends with an all-zero row.
const rex::PPCFuncMapping kFunctionTable[] = {{0, nullptr}};

}  // namespace

rex::PPCImageInfo ZantorraImageInfo() {
  rex::PPCImageInfo info;
  info.code_base = 0x82060000;
  info.code_size = 0x00136B0C;
  info.image_base = 0x82000000;
  info.image_size = 0x00320000;
  info.func_mappings = kFunctionTable;
  return info;
}

ZantorraApp::ZantorraApp(rex::ui::WindowedAppContext& context)
    : rex::ReXApp(context, "zantorra", ZantorraImageInfo(), "") {
  rex::RegisterLogCategory("core");
}

ZantorraApp::~ZantorraApp() = default;

fs::path FindGameDataFolder(const fs::path& start) {
  fs::path folder = start;
  while (!folder.empty()) {
    for (const char* name : {"assets", "Game Files"}) {
      std::error_code ec;
      fs::path candidate = folder / name;
      fs::file_status st = fs::status(candidate / "default.xex", ec);
      if (!ec && fs::exists(st)) return candidate;
    }
    fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = parent;
  }
  return {};
}

void ZantorraApp::ResolveGameDataRoot(rex::PathConfig& paths) {
  if (!paths.game_data_root.empty()) return;
  paths.game_data_root = FindGameDataFolder(rex::filesystem::GetExecutableFolder());
  if (paths.game_data_root.empty()) NoGameFiles();
}

void NoGameFiles() {
  REX_CORE_ERROR("[settings] no game files found (a \"Game Files\" folder with default.xex next to the game)");
  rex::FlushLogs();
  std::fputs(
      "The game files were not found.\n\n"
      "Put your unpacked copy of Zantorra (the folder with default.xex) next to zantorra.exe, in a folder named "
      "\"Game Files\".\n",
      stderr);
  std::_Exit(1);
}

std::unique_ptr<rex::ReXApp> CreateZantorraApp(rex::ui::WindowedAppContext& context) {
  return std::make_unique<ZantorraApp>(context);
}

}  // namespace ztr

rex::AppCreator rex::GetAppCreator() { return &ztr::CreateZantorraApp; }
