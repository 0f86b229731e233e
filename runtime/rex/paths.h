#pragma once
#include <filesystem>

namespace rex {

// The runtime's folder set, game data folder first.
struct PathConfig {
  std::filesystem::path game_data_root;
  std::filesystem::path user_data_root;
  std::filesystem::path update_data_root;
  std::filesystem::path cache_root;
  std::filesystem::path metadata_root;
};

}  // namespace rex
