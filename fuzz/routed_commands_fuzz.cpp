// Feeds arbitrary command and argument texts to the script commands that
// the settings router passes to the hit, metronome and autoplay modules, as
// a replacement script could send them: each command goes to its module
// directly and through the router, and audio frames are mixed in between,
// as the audio thread would. Every answer is one of the module's own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/src/autoplay.h"
#include "game/src/input_offset.h"
#include "game/src/metronome.h"
#include "game/src/settings.h"
#include "runtime/rex/logging.h"

namespace {

constexpr std::string_view kPrefixes[] = {"ztvx.hit.", "ztvx.metro.", "ztvx.autoplay."};

// The next text of the input: up to its next NUL byte.
std::string_view NextText(std::string_view& rest) {
  const size_t end = rest.find('\0');
  const std::string_view text = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return text;
}

bool IsNumberText(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

void CheckAnswer(size_t module, std::string_view command, const std::string& answer) {
  const bool yes_no = answer == "0" || answer == "1";
  switch (module) {
    case 0:  // hit: yes/no, a polled label (none waits here), or empty
      if (!(answer.empty() || yes_no)) std::abort();
      break;
    case 1:  // metronome: "ok" for start and stop, a position, or empty
      if (!(answer.empty() || answer == "ok" || (command == "ztvx.metro.pos" && IsNumberText(answer)))) std::abort();
      break;
    default:  // autoplay: yes/no or empty
      if (!(answer.empty() || yes_no)) std::abort();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    rex::RegisterLogCategory("core");
    return true;
  }();
  (void)ready;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::array<uint8_t, 2 * 256 * 4> frame{};
  for (int round = 0; round < 8 && !rest.empty(); ++round) {
    const size_t module = size_t(uint8_t(rest.front())) % std::size(kPrefixes);
    rest.remove_prefix(1);
    const std::string command = std::string(kPrefixes[module]) + std::string(NextText(rest));
    const std::string first(NextText(rest)), second(NextText(rest));
    std::string direct;
    switch (module) {
      case 0: direct = ztr::HitCommand(command); break;
      case 1: direct = ztr::MetronomeCommand(command, first, second); break;
      default: direct = ztr::AutoplayCommand(command, first); break;
    }
    CheckAnswer(module, command, direct);
    CheckAnswer(module, command, ztr::SettingsCommand(command, first, second));
    ztr::MixTicksIntoFrame(frame.data());
  }
  ztr::MetronomeCommand("ztvx.metro.stop", "", "");
  ztr::internal::ResetAutoplayState();
  return 0;
}
