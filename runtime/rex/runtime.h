#pragma once
// The emulated console the game runs on: console memory, the guest function
// table from the image record, the kernel state, and the game's main
// console thread as a real guest thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/rex/image_info.h"
#include "runtime/rex/paths.h"

namespace rex {

class Memory;
class FunctionTable;
namespace system {
class KernelState;
}
namespace kernel {
class GuestThread;
}
namespace loader {
struct ProgramModule;
}

class Runtime {
 public:
  // Reserves console memory; throws std::runtime_error when the host
  // refuses it. The runtime's kernel state becomes the current one.
  explicit Runtime(PathConfig paths);
  virtual ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Registers the image record and its guest function table.
  virtual bool Setup(const PPCImageInfo& image);
  // Loads a program file given by console path ("game:\default.xex").
  virtual bool LoadModule(std::string_view console_path);
  // Starts the game's main console thread; `on_exit` runs on the waiter
  // thread once it has ended.
  virtual bool LaunchMainThread(std::function<void()> on_exit);
  // Stops the game: every guest thread is asked to end (a main loop that
  // never returns ends at its next call, wait or kernel call), then the
  // waiter thread is joined.
  void Terminate();
  // The close's threads: Terminate, then the kernel state's shutdown
  // actions (the audio engine's stop joins its threads). False when a
  // thread was left running (kernel_state().threads_left() names it):
  // console memory then stays.
  bool Shutdown();
  bool main_thread_running() const { return main_running_->load(); }
  // The console thread id of the game's main thread (0 before launch).
  uint32_t main_thread_id() const { return main_thread_id_; }

  // The body of the main console thread, run on it (tests set their own).
  // Without one the thread calls the image's entry point, when there is one.
  void set_main_entry(std::function<void()> entry) { main_entry_ = std::move(entry); }
  // The console address the main thread starts at (the program loader sets it).
  void set_entry_point(uint32_t address) { entry_point_ = address; }
  uint32_t entry_point() const { return entry_point_; }

  const PathConfig& paths() const { return paths_; }
  const PPCImageInfo& image() const { return image_; }
  const std::string& last_error() const { return last_error_; }
  void set_last_error(std::string error) { last_error_ = std::move(error); }

  Memory& memory() const { return *memory_; }
  FunctionTable& functions() const { return *functions_; }
  system::KernelState& kernel_state() const { return *kernel_; }
  // The loaded program file (base, title, sections by name); null before
  // LoadModule has succeeded.
  const loader::ProgramModule* module() const { return module_.get(); }

  // Maps a console path under "game:" to the host file it names, confined
  // to the game data folder by the same rule as the console's file system
  // (ResolveConfinedPath); empty when the path is refused.
  std::filesystem::path ResolveGamePath(std::string_view console_path) const;

 private:
  PathConfig paths_;
  PPCImageInfo image_{};
  bool set_up_ = false;
  std::string last_error_;
  std::function<void()> main_entry_;
  uint32_t entry_point_ = 0;
  std::unique_ptr<Memory> memory_;
  std::unique_ptr<FunctionTable> functions_;
  std::unique_ptr<system::KernelState> kernel_;
  std::unique_ptr<loader::ProgramModule> module_;
  std::shared_ptr<kernel::GuestThread> main_thread_;
  std::shared_ptr<std::atomic<bool>> main_running_ = std::make_shared<std::atomic<bool>>(false);
  uint32_t main_thread_id_ = 0;
  bool stuck_ = false;  // guest threads that would not end
  std::thread waiter_;
};

}  // namespace rex
