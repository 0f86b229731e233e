/*
 * Sets up a finished song's surroundings and replaces the calls that end-of-play code makes with
 * recorders. Tests steer them through members such as `pressed`, `at_end` and `known_song`, which
 * the recorders read at each call, so changes made in mid-test take effect. What the code did is
 * then read from `events` and from Calls().
 */
#include "tests/guest/end_of_play/end_of_play_fixture.h"

#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "game/guest/core/catalogue.h"

namespace zt::guest::testing {

EndOfPlayTest::EndOfPlayTest() {
  track = Block(sizeof(core::CatalogueTrack));
  memory().View<core::CatalogueTrack>(track)->id = 4;
  console::StringInit(ctx(), stream + 100);
  console::StringAssign(ctx(), stream + 100, "Bolero");
  for (auto& slot : Setup()->slots) slot.speedValue = 0.5f;
  Setup()->playerFlags[0] = 0;
  Setup()->playerFlags[1] = 1;
  Setup()->playState = 1;
  Record(image::kCatalogueFindTrackEntry, [this](rex::PPCContext& c) {
    // The look-up succeeds only for the exact name "Bolero" and while `known_song` is true;
    // otherwise it returns 0.
    c.r[3] = known_song && Text(uint32_t(c.r[4])) == "Bolero" ? track : 0;
  });
  Record(image::kQueueUiEventEntry, [this](rex::PPCContext& c) { events.push_back(Text(uint32_t(c.r[4]))); });
  Record(image::kResetPlayerSlotEntry);
  // The two option recorders also write the byte at offset 12, 1 for stop and 0 for end, so code
  // that reads it afterwards sees a change.
  Record(image::kStopPlayerSlotCueEntry, [this](rex::PPCContext& c) { memory().Write<uint8_t>(uint32_t(c.r[3]) + 12, 1); });
  Record(image::kEndPlayerOptionEntry, [this](rex::PPCContext& c) { memory().Write<uint8_t>(uint32_t(c.r[3]) + 12, 0); });
  Record(image::kWasControlPressedEntry, [this](rex::PPCContext& c) {
    c.r[3] = pressed.count({uint32_t(c.r[3]), uint32_t(c.r[4])});
  });
  Record(image::kMusicStreamAtEndEntry, [this](rex::PPCContext& c) { c.r[3] = at_end; });
  Record(image::kSongPositionSecondsEntry, [](rex::PPCContext& c) { c.f[1] = 12.5; });
  Record(console::addr::kSysGetTickCount, "SysGetTickCount", [this](rex::PPCContext& c) {
    memory().Write<uint64_t>(uint32_t(c.r[3]), 0xABCD);
    c.r[3] = 0;
  });
  Record(image::kGameDebugPrint);
}

// Filters out two frequent calls so that tests can compare the whole order of the rest.
std::vector<std::string> EndOfPlayTest::Calls() const {
  std::vector<std::string> out;
  for (const std::string& c : log.calls()) {
    if (c != "CatalogueFindTrack" && c != "game debug print") out.push_back(c);
  }
  return out;
}

}  // namespace zt::guest::testing
