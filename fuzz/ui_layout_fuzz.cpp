// Feeds arbitrary bytes as ui_layout.txt: every layout read has a usable
// pair with a side of -1, 0 or 1, at most 2000 are kept, and what is
// written back reads back as the same layouts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/src/widescreen_internal.h"

namespace widescreen = ztr::widescreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  widescreen::LayoutMap layouts;
  widescreen::ParseLayoutText(std::string_view(reinterpret_cast<const char*>(data), size), layouts);
  if (layouts.size() > widescreen::kMaxKnownLayouts) std::abort();
  for (const auto& [key, signature] : layouts) {
    if (signature.empty() || key.find('\t') != std::string::npos || key.find('\n') != std::string::npos) std::abort();
    for (const widescreen::GroupSide& s : signature) {
      if (s.side < -1 || s.side > 1) std::abort();
    }
  }
  widescreen::LayoutMap again;
  widescreen::ParseLayoutText(widescreen::FormatLayoutText(layouts), again);
  if (again != layouts) std::abort();
  return 0;
}
