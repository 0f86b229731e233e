#pragma once
// A play console for the players' and presses' tests: the sounds played
// (by table entry, through the cue each gets), the UI events queued, the
// bursts started and the debug texts printed with their value registers,
// with a profile volume of 0.5 and sound-table entries 0x1000 + n.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/play_records.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {

class JudgeTest : public PlayTest {
 protected:
  struct Sound {
    uint32_t number;
    float volume;
    uint32_t cue;
    uint32_t flags[5];
  };
  struct Event {
    std::string name;
    float first, second;
  };
  // What the debug print found in r4 and f1.
  struct Printed {
    uint64_t r4;
    double f1;
  };
  struct Burst {
    uint32_t origin;
    int32_t kind, colour, extra;
    uint32_t model;
    int32_t player;
    float scale, quality;
  };

  JudgeTest() {
    for (uint32_t n = 0; n < 85; ++n) memory().View<core::Game>(game())->soundBanks[n] = 0x1000 + n;
    memory().Write<float>(core::ProgressRecordAddress(0) + offsetof(core::ProgressRecord, saved.volumes), 0.5f);
    // Judging's own values at places the bursts read too (their shared
    // defaults suit the bursts' tests).
    for (const auto& [value, v] : {std::pair{&image::kOptionStepFactor, 1.0f}, {&image::kJudgeK0A0C, 0.5f},
                                   {&image::kTopGradeThreshold, 0.95f}, {&image::kFivePointThreshold, 0.8f},
                                   {&image::kThreePointThreshold, 0.5f}, {&image::kMeterStepFactor, 1.0f},
                                   {&image::kArrowRiseOffset, 0.5f}}) {
      memory().Write<float>(value->address, v);
    }
    Record(image::kPlaySoundCueEntry, [this](rex::PPCContext& c) {
      const uint32_t cue = uint32_t(c.r[3]);
      memory().Write<uint32_t>(cue, 0xABC);  // a live voice
      sounds.push_back({memory().Read<uint32_t>(cue + gameplay::kSoundCueEntry) - 0x1000,
                        F(cue + gameplay::kSoundCueVolume),
                        cue,
                        {uint32_t(c.r[4]), uint32_t(c.r[5]), uint32_t(c.r[6]), uint32_t(c.r[7]), uint32_t(c.r[8])}});
    });
    Record(image::kQueueUiEventEntry, [this](rex::PPCContext& c) {
      events.push_back({Text(uint32_t(c.r[4])), float(c.f[1]), float(c.f[2])});
    });
    Record(image::kGameDebugPrint, [this](rex::PPCContext& c) {
      debug.push_back(Text(uint32_t(c.r[3])));
      printed.push_back({c.r[4], c.f[1]});
    });
    Record(image::kSpawnBurst, [this](rex::PPCContext& c) {
      bursts.push_back({uint32_t(c.r[3]), int32_t(c.r[4]), int32_t(c.r[5]), int32_t(c.r[6]), uint32_t(c.r[9]),
                        int32_t(c.r[10]), float(c.f[1]), float(c.f[2])});
    });
  }
  std::vector<uint32_t> SoundNumbers() const {
    std::vector<uint32_t> out;
    for (const Sound& s : sounds) out.push_back(s.number);
    return out;
  }
  uint32_t Slot(uint32_t i) const { return setup() + offsetof(core::GameSetup, slots) + 32 * i; }
  core::PlayerSlot* SlotView(uint32_t i) const { return memory().View<core::PlayerSlot>(Slot(i)); }
  void Clear() {
    sounds.clear();
    events.clear();
    debug.clear();
    printed.clear();
    bursts.clear();
  }

  std::vector<Sound> sounds;
  std::vector<Event> events;
  std::vector<std::string> debug;
  std::vector<Printed> printed;
  std::vector<Burst> bursts;
};

}  // namespace zt::guest::testing
