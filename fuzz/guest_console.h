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
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/exports.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "console/sys/vfs.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::fuzzing {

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
  // A file of the "game:" folder by its path below it ("a/b.txt").
  void WriteFile(const std::string& path, std::string_view content) {
    std::filesystem::path p = folder_ / path;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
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
