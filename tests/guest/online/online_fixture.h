#pragma once
// A console for the online services' tests: the core's console with the
// local services reset, sign-ins in the kernel's slots, blocks that a test
// keeps pending and completes itself, and statistics pages laid in console
// memory as the platform lays them.
#include <cstdint>
#include <string>
#include <vector>

#include "console/exports.h"
#include "console/sys/online.h"
#include "game/guest/script/online_tasks.h"
#include "game/guest/script/stats_rows.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {

// One page row as a test lays it.
struct PageColumn {
  uint16_t id = 0;
  uint8_t type = 1;
  uint64_t value = 0;  // 4-byte values in the upper half (the first four bytes)
};
struct PageRow {
  uint64_t xuid = 0;
  uint32_t rank = 0;
  int64_t rating = 0;
  std::string name;
  std::vector<PageColumn> columns;
};
struct PageView {
  uint32_t id = 0;
  uint32_t total = 0;
  std::vector<PageRow> rows;
};

class OnlineTest : public CoreTest {
 protected:
  OnlineTest();
  ~OnlineTest() override;

  void SignIn(int slot, uint64_t xuid, const std::string& name, uint32_t state = 2) {
    env().kernel().SignInUser(slot, xuid, name, state);
  }
  void Pend(uint32_t block) { env().kernel().SetOverlappedPending(block); }
  void Complete(uint32_t block, uint32_t result, uint32_t count = 0) {
    env().kernel().CompleteOverlappedImmediateEx(block, result, result, count);
  }
  uint32_t Status(uint32_t block) const { return memory().Read<uint32_t>(block); }

  // A recorder at the platform's cancel that only logs (a pending block in
  // a test has no request behind it).
  void RecordCancel() { Record(console::addr::kSysCancelOverlapped, "cancel"); }

  // The page's bytes laid at `buffer`; its size.
  uint32_t LayPage(uint32_t buffer, const std::vector<PageView>& views);
  static uint32_t PageBytes(const std::vector<PageView>& views);

  // A column-id list of `ids`.
  uint32_t ColumnList(const std::vector<uint32_t>& ids);
  // `count` rows, constructed.
  uint32_t Rows(uint32_t count);
  script::StatsRow* Row(uint32_t rows, uint32_t index) {
    return memory().View<script::StatsRow>(rows + index * uint32_t(sizeof(script::StatsRow)));
  }
};

}  // namespace zt::guest::testing
