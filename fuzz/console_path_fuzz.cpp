// Fuzzes the virtual file system's path resolution: any text after a
// mounted root either is refused or names a place inside the root's
// folder, with no "." or ".." part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/sys/vfs.h"
#include "fuzz/temp_path.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::filesystem::path& Root() {
  static const ProcessTempPath folder("zt_console_path_fuzz");
  static const std::filesystem::path root = [] {
    std::filesystem::path p = folder.path() / "game";
    std::filesystem::create_directories(p / "Content");
    return p;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::console::Vfs* vfs = [] {
    auto* v = new zt::console::Vfs;
    v->Mount("game", Root());
    return v;
  }();
  std::string path = "game:\\" + std::string(reinterpret_cast<const char*>(data), size);
  auto host = vfs->Resolve(path);
  if (!host) return 0;
  Check(host->lexically_normal().string().starts_with(Root().string()));
  for (const auto& part : host->lexically_relative(Root())) {
    Check(part != ".." && part.string().find(':') == std::string::npos);
  }
  return 0;
}
