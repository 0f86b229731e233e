#pragma once
// The emulated console the game runs on: it takes the image record, loads
// the game's program file and runs the game's main console thread.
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

class Runtime {
 public:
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
  // Stops the game (best effort) and waits for the waiter thread.
  void Terminate();
  bool main_thread_running() const { return main_running_.load(); }
  // The console thread id of the game's main thread (0 before launch).
  uint32_t main_thread_id() const { return main_thread_id_; }

  // The body of the main console thread. Until the game image supplies an
  // entry this is what runs; tests set their own.
  void set_main_entry(std::function<void()> entry) { main_entry_ = std::move(entry); }

  const PathConfig& paths() const { return paths_; }
  const PPCImageInfo& image() const { return image_; }
  const std::string& last_error() const { return last_error_; }
  void set_last_error(std::string error) { last_error_ = std::move(error); }

  // Maps a console path under "game:" to the host file it names, confined
  // to the game data folder; empty when the path is not valid.
  std::filesystem::path ResolveGamePath(std::string_view console_path) const;

 private:
  PathConfig paths_;
  PPCImageInfo image_{};
  bool set_up_ = false;
  std::string last_error_;
  std::function<void()> main_entry_;
  std::atomic<bool> main_running_{false};
  uint32_t main_thread_id_ = 0;
  std::thread main_thread_;
  std::thread waiter_;
};

}  // namespace rex
