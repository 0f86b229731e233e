/*
 * Builds the emulated console, loads the game's program into it, runs its main thread and takes it
 * all down again. The calls go in order: Setup registers the function table, LoadModule maps the
 * program file and sets the entry point, and LaunchMainThread copies that entry point into a new
 * guest thread. A waiter thread then waits for the guest thread to end and runs the caller's
 * on_exit. Terminate stops the threads, and stuck_ records for good that one would not end, in
 * which case the destructor leaves console memory in place.
 */
#include "runtime/rex/runtime.h"

#include <cctype>
#include <chrono>
#include <system_error>

#include "formats/utf8.h"
#include "runtime/rex/confined_path.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/loader/program_loader.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/system/kernel_state.h"
#include "runtime/rex/system/xam/content_manager.h"

namespace rex {

// The members are built in the order the class declares them, which puts memory_ and functions_
// before kernel_, as the kernel state keeps references to both.
Runtime::Runtime(PathConfig paths)
    : paths_(std::move(paths)),
      memory_(std::make_unique<Memory>()),
      functions_(std::make_unique<FunctionTable>()),
      kernel_(std::make_unique<system::KernelState>(*memory_, *functions_, this)) {
  if (!paths_.user_data_root.empty()) {
    // The title id is still unknown here, so the content manager gets a function that asks for it
    // when needed. The plain pointer holds because the kernel state owns the manager.
    system::KernelState* kernel = kernel_.get();
    kernel_->set_content_manager(std::make_unique<system::xam::ContentManager>(
        paths_.user_data_root, [kernel] { return kernel->title_id(); }));
  }
  system::set_kernel_state(kernel_.get());
}

Runtime::~Runtime() {
  Terminate();
  // The shutdown actions stop threads of their own (the audio engine's).
  if (!stuck_ && !kernel_->Shutdown()) stuck_ = true;
  // Another runtime may have made its kernel state the current one since; that one is left alone.
  if (system::kernel_state() == kernel_.get()) system::set_kernel_state(nullptr);
  if (stuck_) {
    // A thread that stopped working without reaching a call, wait or
    // kernel call may still use console memory: keep it rather than pull
    // it from under the thread.
    ReportGuestError("runtime", GuestError("guest threads did not end; console memory is left in place"));
    (void)kernel_.release();
    (void)functions_.release();
    (void)memory_.release();
    (void)new std::shared_ptr<kernel::GuestThread>(std::move(main_thread_));  // would join the stuck thread
    return;
  }
  // The kernel state goes first, while the memory and function table it refers to still exist.
  kernel_.reset();
}

bool Runtime::Setup(const PPCImageInfo& image) {
  if (image.func_mappings == nullptr) {
    last_error_ = "the image record has no guest function table";
    return false;
  }
  std::string error;
  if (!functions_->Load(image, &error)) {
    last_error_ = error;
    return false;
  }
  // Set only after the table has loaded, so a failed call leaves the earlier image and set_up_ as
  // they were.
  image_ = image;
  set_up_ = true;
  return true;
}

std::filesystem::path Runtime::ResolveGamePath(std::string_view console_path) const {
  // The root name as the console matches it: "game:", without regard to case.
  constexpr std::string_view kRoot = "game:";
  if (console_path.size() < kRoot.size()) return {};
  for (size_t i = 0; i < kRoot.size(); ++i) {
    // Only the input is lowered, so kRoot must stay in lower case: "GAME:\default.xex" matches and
    // passes "\default.xex" on. The cast is needed because tolower is undefined for negative char
    // values.
    if (std::tolower(static_cast<unsigned char>(console_path[i])) != kRoot[i]) return {};
  }
  return ResolveConfinedPath(paths_.game_data_root, console_path.substr(kRoot.size())).value_or(std::filesystem::path{});
}

bool Runtime::LoadModule(std::string_view console_path) {
  if (!set_up_) {
    last_error_ = "the runtime was not set up with an image";
    return false;
  }
  std::filesystem::path file = ResolveGamePath(console_path);
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
    last_error_ = "cannot open the game's program file " + std::string(console_path) + " in " +
                  zt::formats::PathToUtf8(paths_.game_data_root);
    return false;
  }
  loader::ProgramImage program;
  std::string error;
  if (!loader::ReadProgramFile(file, &program, &error) || !loader::MapProgramImage(program, *memory_, &error)) {
    last_error_ = "cannot load the game's program file " + std::string(console_path) + ": " + error;
    return false;
  }
  // An entry point of 0 keeps the address set before. This and the title id are read before the
  // module is moved from below.
  if (program.module.entry_point != 0) set_entry_point(program.module.entry_point);
  kernel_->set_title_id(program.module.title_id);
  module_ = std::make_unique<loader::ProgramModule>(std::move(program.module));
  return true;
}

bool Runtime::LaunchMainThread(std::function<void()> on_exit) {
  // main_thread_ stays set after the thread has ended, so a runtime launches its main thread once.
  // A failed CreateThread leaves it null, and the launch can be tried again.
  if (main_thread_ != nullptr || waiter_.joinable()) {
    last_error_ = "the main console thread was already started";
    return false;
  }
  kernel::ThreadParams params;
  params.name = "main";
  // Created suspended, so that the id, the running flag and the waiter are in place before any
  // game code runs.
  params.suspended = true;
  // The thread keeps copies: it must not reach into a runtime that is gone.
  params.host_entry = [entry = main_entry_, address = entry_point_](PPCContext& ctx) -> uint32_t {
    if (entry) {
      entry();
      return 0;
    }
    if (address != 0) return Call<uint32_t>(ctx, address);
    return 0;
  };
  std::string error;
  std::shared_ptr<kernel::GuestThread> thread;
  if (kernel_->CreateThread(std::move(params), &error, &thread) == 0) {
    last_error_ = "cannot start the main console thread: " + error;
    return false;
  }
  main_thread_ = thread;
  main_thread_id_ = thread->id();
  // Set before the waiter exists, as the waiter's false must be the last word.
  main_running_->store(true);
  try {
    waiter_ = std::thread([thread, running = main_running_, on_exit = std::move(on_exit)] {
      thread->Wait(std::nullopt);
      // Cleared before on_exit, so that main_thread_running() is already false inside it. The
      // waiter holds the flag and the thread by shared pointers and never touches the runtime
      // itself.
      running->store(false);
      if (on_exit) on_exit();
    });
  } catch (const std::system_error& e) {
    // The thread is still suspended: it is asked to stop first and then resumed, so that it wakes
    // up only to end.
    thread->RequestStop();
    thread->Resume();
    main_running_->store(false);
    last_error_ = std::string("cannot start the waiter thread: ") + e.what();
    return false;
  }
  thread->Resume();
  return true;
}

// Can be called again, and the destructor repeats the same steps: the kernel state runs its
// shutdown actions once and afterwards answers from its flag.
bool Runtime::Shutdown() {
  Terminate();
  if (!stuck_ && !kernel_->Shutdown()) stuck_ = true;
  return !stuck_;
}

void Runtime::Terminate() {
  if (!kernel_->StopAllThreads()) {
    // Must be remembered, since a later StopAllThreads skips abandoned threads and could then
    // return true.
    stuck_ = true;
    // Joining could block for ever, and destroying a std::thread that is still joinable ends the
    // process.
    if (waiter_.joinable()) waiter_.detach();
    return;
  }
  if (waiter_.joinable()) {
    // on_exit runs on the waiter and may itself close the runtime; a thread cannot join itself.
    if (waiter_.get_id() == std::this_thread::get_id()) {
      waiter_.detach();
    } else {
      waiter_.join();
    }
  }
}

}  // namespace rex
