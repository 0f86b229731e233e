#include "runtime/rex/runtime.h"

#include <system_error>

#include "runtime/rex/logging.h"

namespace rex {

Runtime::Runtime(PathConfig paths) : paths_(std::move(paths)) {}

Runtime::~Runtime() { Terminate(); }

bool Runtime::Setup(const PPCImageInfo& image) {
  if (image.func_mappings == nullptr) {
    last_error_ = "the image record has no guest function table";
    return false;
  }
  image_ = image;
  set_up_ = true;
  return true;
}

std::filesystem::path Runtime::ResolveGamePath(std::string_view console_path) const {
  constexpr std::string_view kPrefix = "game:\\";
  if (console_path.substr(0, kPrefix.size()) != kPrefix || paths_.game_data_root.empty()) return {};
  std::filesystem::path result = paths_.game_data_root;
  std::string_view rest = console_path.substr(kPrefix.size());
  while (!rest.empty()) {
    size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    if (part.empty() || part == "." || part == ".." || part.find_first_of(":/") != std::string_view::npos) {
      return {};
    }
    result /= std::string(part);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  return result;
}

bool Runtime::LoadModule(std::string_view console_path) {
  if (!set_up_) {
    last_error_ = "the runtime was not set up with an image";
    return false;
  }
  std::filesystem::path file = ResolveGamePath(console_path);
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
    last_error_ = "cannot open the game's program file " + std::string(console_path);
    return false;
  }
  return true;
}

bool Runtime::LaunchMainThread(std::function<void()> on_exit) {
  if (main_thread_.joinable() || waiter_.joinable()) {
    last_error_ = "the main console thread was already started";
    return false;
  }
  main_running_ = true;
  main_thread_ = std::thread([this] {
    if (main_entry_) main_entry_();
    main_running_ = false;
  });
  waiter_ = std::thread([this, on_exit = std::move(on_exit)] {
    main_thread_.join();
    if (on_exit) on_exit();
  });
  return true;
}

void Runtime::Terminate() {
  if (waiter_.joinable()) {
    if (waiter_.get_id() == std::this_thread::get_id()) {
      waiter_.detach();
    } else {
      waiter_.join();
    }
  }
}

}  // namespace rex
