#include "game/guest/core/first_notice.h"

#include <mutex>
#include <set>
#include <string>

namespace zt::guest::core {
namespace {

constexpr size_t kMaxKeys = 256;

std::mutex g_mutex;

// Never destroyed: the game's thread may still warn while the process ends.
std::set<std::string, std::less<>>& Seen() {
  static auto* seen = new std::set<std::string, std::less<>>;
  return *seen;
}

}  // namespace

bool FirstNotice(std::string_view key) {
  std::lock_guard lock(g_mutex);
  std::set<std::string, std::less<>>& seen = Seen();
  if (seen.contains(key) || seen.size() >= kMaxKeys) return false;
  seen.emplace(key);
  return true;
}

void ResetFirstNotices() {
  std::lock_guard lock(g_mutex);
  Seen().clear();
}

}  // namespace zt::guest::core
