#pragma once
// A console for the fuzz targets of the game's own readers: console memory
// with the image and the registry's values, the platform and guest
// functions in the table, a kernel state, a guest stack for the calls, the
// song catalogue constructed and a "game:" folder of its own. The
// damaged-disc message ends the call (rex::kernel::ThreadExit) instead of
// the process.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/exports.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "console/sys/vfs.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::fuzzing {

// A catalogue file of pack `pack_id` with one track per id of `track_ids`
// (file "t<id>.xma", every view word and icon value non-zero and apart).
inline std::string CataloguePackText(int32_t pack_id, std::initializer_list<int32_t> track_ids) {
  static constexpr const char* kLevels[] = {"Easy", "Medium", "Hard"};
  const std::string p = std::to_string(pack_id);
  std::string text = "[Pack]\nId = " + p + "\nIdsPackname = PACK" + p + "\n";
  for (int level = 0; level < 3; ++level) {
    text +=
        std::string("LeaderboardPackSolo") + kLevels[level] + " = " + std::to_string(100 * pack_id + 11 + level) + "\n";
    text +=
        std::string("LeaderboardPackDuo") + kLevels[level] + " = " + std::to_string(100 * pack_id + 21 + level) + "\n";
  }
  text += "UnlockFireworkUSize = 0.125\nUnlockFireworkVSize = 0.25\n";
  int n = 0;
  for (int32_t id : track_ids) {
    const std::string t = std::to_string(id);
    text +=
        "[Track_" + std::to_string(++n) + "]\nId = " + t + "\nFilename = t" + t + ".xma\nIdsSongname = SONG" + t + "\n";
    for (int level = 0; level < 3; ++level) {
      const std::string l = kLevels[level];
      text += "LeaderboardSolo" + l + " = " + std::to_string(1000 + 10 * id + level) + "\n";
      text += "LeaderboardDuo" + l + " = " + std::to_string(2000 + 10 * id + level) + "\n";
      text += "UnlockFireworkUCoord_" + l + " = 0." + std::to_string(level + 1) + "\n";
      text += "UnlockFireworkVCoord_" + l + " = 0." + std::to_string(level + 4) + "\n";
    }
  }
  return text;
}

class GuestConsole {
 public:
  GuestConsole()
      : memory_(std::make_unique<rex::Memory>()),
        functions_(std::make_unique<rex::FunctionTable>()),
        kernel_(std::make_unique<rex::system::KernelState>(*memory_, *functions_)) {
    rex::system::set_kernel_state(kernel_.get());
    rex::GuestStackRange stack = memory_->stacks().Allocate(256 * 1024);
    if (stack.low == 0 || !memory_->Commit(rex::layout::kImageBase, 0x320000)) {
      throw std::runtime_error("no console for the fuzz target");
    }
    ctx_.memory = memory_.get();
    ctx_.functions = functions_.get();
    rex::UseStack(ctx_, stack);
    guest::image::LayDefaults(*memory_);
    guest::core::PrepareCoreMemory(*memory_);
    console::RegisterConsoleFunctions(*functions_);
    guest::core::RegisterGuestFunctions(*functions_);
    guest::core::RegisterCoreDataFunctions(*functions_);
    console::platform().set_dirty_disc_handler([](uint32_t) {});
    folder_ = std::filesystem::temp_directory_path() / ("zt_guest_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    console::platform().vfs().Mount("game", folder_);
    guest::core::SongCatalogueConstruct(ctx_, guest::image::Read(guest::image::kSongCatalogue));
    console::RtlInitializeCriticalSection(ctx_, guest::image::Read(guest::image::kStringPoolLock));
  }
  ~GuestConsole() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  rex::PPCContext& ctx() { return ctx_; }
  rex::Memory& memory() { return *memory_; }
  rex::FunctionTable& functions() { return *functions_; }
  // A file of the "game:" folder by its path below it ("a/b.txt").
  void WriteFile(const std::string& path, std::string_view content) {
    std::filesystem::path p = folder_ / path;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
  }
  // Adds pack `pack_id` of CataloguePackText from the "game:" folder
  // `folder`, with its unlock icon sheet and, for a content pack, its
  // strings file; the pack, or 0.
  uint32_t AddPack(const std::string& folder, int32_t pack_id, std::initializer_list<int32_t> track_ids) {
    WriteFile(folder + "/contents.txt", CataloguePackText(pack_id, track_ids));
    // One opaque white texel of uncompressed true colour.
    static constexpr char kIconSheet[22] = {0, 0, 2, 0, 0, 0,  0, 0,      0,      0,      0,
                                            0, 1, 0, 1, 0, 32, 8, '\xFF', '\xFF', '\xFF', '\xFF'};
    WriteFile(folder + "/Unlock_firework_Icons.tga", std::string_view(kIconSheet, sizeof(kIconSheet)));
    if (pack_id != 0) {
      std::string strings = "\xFF\xFE";  // UTF-16LE, one line
      for (char c : "PACK" + std::to_string(pack_id) + "=pack\r\n") strings += {c, '\0'};
      WriteFile(folder + "/Strings_English_" + std::to_string(pack_id) + ".ini", strings);
    }
    const uint32_t root = Text("game:\\" + folder + "\\");
    const uint32_t pack = guest::core::ParseCatalogueFile(ctx_, guest::image::Read(guest::image::kSongCatalogue), root);
    memory_->heap().Free(root);
    return pack;
  }
  // A zero-terminated text on the guest heap (the caller frees it).
  uint32_t Text(std::string_view text) {
    uint32_t a = memory_->heap().Allocate(uint32_t(text.size()) + 1);
    memory_->WriteCString(a, text);
    return a;
  }

 private:
  std::unique_ptr<rex::Memory> memory_;
  std::unique_ptr<rex::FunctionTable> functions_;
  std::unique_ptr<rex::system::KernelState> kernel_;
  rex::PPCContext ctx_;
  std::filesystem::path folder_;
};

}  // namespace zt::fuzzing
