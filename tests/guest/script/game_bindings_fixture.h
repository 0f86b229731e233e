#pragma once
// A console with the script state for the game module's tests: the records
// the bindings read and write, and recorders that log their entries' calls.
#include <cstdint>
#include <string>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data_bindings.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {

class GameBindingsFixture : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
  }
  // Runs `call` (a binding call expression): the number of its results, -1
  // when the script failed.
  int Results(const std::string& call) {
    if (Run("results = select('#', " + call + ")") != 0) return -1;
    return int(Number("results"));
  }
  core::GameSetup* SetupRecord() { return memory().View<core::GameSetup>(setup()); }
  core::Game* GameObject() { return memory().View<core::Game>(game()); }
  core::ProgressRecord* Progress(uint32_t player) {
    return memory().View<core::ProgressRecord>(core::ProgressRecordAddress(player));
  }
  void SetCurrentPlayer(uint32_t player) {
    memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->currentPlayer = player;
  }
  // A recorder that logs the entry's role and its first `count` integer
  // arguments (signed).
  void RecordArgs(const image::Address& entry, int count) {
    Record(entry.address, "", [this, &entry, count](rex::PPCContext& c) {
      std::string call(entry.role);
      for (int i = 0; i < count; ++i) call += " " + std::to_string(int64_t(int32_t(c.r[3 + i])));
      log.Add(call);
    });
  }
  // The calls logged, without the empty names of the recorders that log
  // their own lines.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const std::string& call : log.calls()) {
      if (!call.empty()) calls.push_back(call);
    }
    return calls;
  }
};

}  // namespace zt::guest::testing
