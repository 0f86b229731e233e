#pragma once
// A console for the text lookup: the script runtime's state with a string
// key table, a string pool of 16-bit texts, a song catalogue of packs and
// tracks, the game set-up and the progress record, and readers of the
// lookup's 16-bit results.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {

class TextIdsFixture : public ScriptTest {
 protected:
  TextIdsFixture();

  // The pool holds `texts` in order; the key table maps each key to its index.
  void SetStrings(const std::vector<std::pair<std::string, std::string>>& texts);
  // A pack and a track at the next catalogue position (its row `row`), each
  // titled by a key.
  uint32_t AddPack(int32_t id, const std::string& title_key);
  uint32_t AddTrack(uint32_t pack, int32_t row, const std::string& title_key);
  // A 16-bit text on the guest heap.
  uint32_t WideText(std::u16string_view text);
  void SetUserName(uint32_t user, std::u16string_view name);
  // The 16-bit text at `address` (ASCII) as 8-bit characters.
  std::string Wide(uint32_t address) const;
  // LookupText of `id`, as text.
  std::string Lookup(const std::string& id);

  uint32_t records() const;
  uint32_t progress() const;
  uint32_t catalogue() const;
};

}  // namespace zt::guest::testing
