#include "game/guest/core/first_notice.h"

#include <mutex>
#include <set>
#include <string>

namespace zt::guest::core {
namespace {

constexpr size_t kMaxKeys = 256;

std::mutex g_mutex;
std::set<std::string, std::less<>> g_seen;

}  // namespace

bool FirstNotice(std::string_view key) {
  std::lock_guard lock(g_mutex);
  if (g_seen.contains(key) || g_seen.size() >= kMaxKeys) return false;
  g_seen.emplace(key);
  return true;
}

void ResetFirstNotices() {
  std::lock_guard lock(g_mutex);
  g_seen.clear();
}

}  // namespace zt::guest::core
