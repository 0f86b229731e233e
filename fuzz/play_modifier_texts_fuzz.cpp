// Feeds arbitrary text to the two settings.ini values the play modifiers
// read as lists: the draws No Background skips (vertex:pixel hex pairs)
// and a key list of the keyboard page. Every pair has both halves, and
// every key name comes out trimmed and not empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/src/keyboard.h"
#include "game/src/modifiers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ztr::HiddenDrawList list = ztr::ParseHiddenDraws(text);
  if (list.vertex.size() != list.pixel.size()) std::abort();
  size_t colons = 0;
  for (char c : text) colons += c == ':';
  if (list.vertex.size() > colons) std::abort();
  for (const std::string& name : ztr::SplitKeyList(text)) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.find(',') != std::string::npos) {
      std::abort();
    }
  }
  (void)ztr::BindText(text);
  return 0;
}
