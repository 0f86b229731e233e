#pragma once
// Bad values from outside (a script's index, a pack's id) can come every
// frame: their warning is logged the first time only.
#include <string_view>

namespace zt::guest::core {

// True the first time `key` is given, false after. The set of keys is
// bounded: past its size every key counts as seen, so that a script that
// passes a new bad value each frame does not fill the log or the memory.
bool FirstNotice(std::string_view key);

// Forgets the keys seen (tests).
void ResetFirstNotices();

}  // namespace zt::guest::core
