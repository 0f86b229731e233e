// Feeds an arbitrary script name and replacement file through the script
// loader's override over a temporary "ui_scripts" folder: the bytes up to
// the first zero are the name, the rest is written as the file the name
// would find ("ui_scripts/fuzz.lua" when the name cannot be a file name).
// Files outside the folder hold a sentinel text; if the loader ever hands
// the sentinel to Lua, a file outside the folder was read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "console/exports.h"
#include "fuzz/temp_path.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/src/guest_overrides.h"
#include "game/src/ui_mod.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace {

namespace fs = std::filesystem;
namespace image = zt::guest::image;
namespace addr = zt::console::addr;

constexpr uint32_t kName = 0x40000000;
constexpr uint32_t kHeap = 0x41000000;
constexpr uint32_t kHeapSize = 0x02000000;
constexpr char kSentinel[] = "-- outside the folder";

uint32_t g_next = kHeap;

void LoadBuffer(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t size = uint32_t(ctx.r[5]);
  if (size == sizeof(kSentinel) - 1) {
    std::string chunk(size, '\0');
    ctx.memory->ReadBytes(uint32_t(ctx.r[4]), chunk.data(), size);
    if (chunk == kSentinel) std::abort();
  }
  ctx.r[3] = 0;
}
void Returns0(rex::PPCContext& ctx, uint8_t*) { ctx.r[3] = 0; }
void New(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t size = (uint32_t(ctx.r[3]) + 15u) & ~15u;
  if (size > kHeapSize) {
    ctx.r[3] = 0;
    return;
  }
  if (g_next + size > kHeap + kHeapSize) g_next = kHeap;
  ctx.r[3] = g_next;
  g_next += size;
}

struct Console {
  Console() : memory(std::make_unique<rex::Memory>()), functions(std::make_unique<rex::FunctionTable>()) {
    rex::GuestStackRange stack = memory->stacks().Allocate(256 * 1024);
    if (stack.low == 0 || !memory->Commit(kName, 0x10000) || !memory->Commit(kHeap, kHeapSize)) std::abort();
    ctx.memory = memory.get();
    ctx.functions = functions.get();
    rex::UseStack(ctx, stack);
    functions->Register(image::Read(image::kLuaLoadBuffer), &LoadBuffer);
    for (uint32_t a : {image::Read(image::kLuaLoadFile), image::Read(image::kLuaToLString), addr::kOperatorDelete}) {
      functions->Register(a, &Returns0);
    }
    functions->Register(addr::kOperatorNew, &New);
    ztr::InstallGuestOverrides(*functions);
    static const ProcessTempPath holder("zt_ui_script_fuzz");
    root = holder.path();
    folder = root / "game" / "ui_scripts";
    fs::create_directories(folder);
    for (const fs::path& p : {root / "outside.lua", root / "game" / "outside.lua"}) std::ofstream(p) << kSentinel;
    ztr::internal::SetUiScriptsFolder(folder);
  }
  std::unique_ptr<rex::Memory> memory;
  std::unique_ptr<rex::FunctionTable> functions;
  rex::PPCContext ctx;
  fs::path root, folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console* console = new Console();
  size_t name_size = 0;
  while (name_size < size && name_size < 1000 && data[name_size] != 0) ++name_size;
  const std::string name(reinterpret_cast<const char*>(data), name_size);
  const std::string file = name_size < size
                               ? std::string(reinterpret_cast<const char*>(data) + name_size + 1, size - name_size - 1)
                               : std::string();
  // The file the name would find inside the folder, where it can be made.
  std::error_code ec;
  fs::remove_all(console->folder, ec);
  fs::create_directories(console->folder, ec);
  std::string relative = name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  fs::path target = (console->folder / fs::path(relative).relative_path()).lexically_normal();
  const std::string inside = console->folder.string() + "/";
  if (target.string().rfind(inside, 0) != 0 || file == kSentinel) target = console->folder / "fuzz.lua";
  fs::create_directories(target.parent_path(), ec);
  std::ofstream(target, std::ios::binary) << file;

  console->memory->WriteCString(kName, name);
  rex::Call<uint32_t>(console->ctx, image::Read(image::kLuaLoadFile), 0x40008000u, kName);
  return 0;
}
