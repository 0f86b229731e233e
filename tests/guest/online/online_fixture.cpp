/*
 * Builds the console-memory data that the online tests feed to the code under test: statistics
 * pages, column lists and constructed rows. A page is one block joined by absolute addresses, so
 * it works only at the buffer it was laid for, and that buffer needs at least the size PageBytes
 * gives.
 */
#include "tests/guest/online/online_fixture.h"

#include <cstring>

namespace zt::guest::testing {

using rex::be;

// Reset on both sides, so a test neither inherits service state nor leaves any behind.
OnlineTest::OnlineTest() { console::ResetOnlineServices(); }
OnlineTest::~OnlineTest() { console::ResetOnlineServices(); }

uint32_t OnlineTest::PageBytes(const std::vector<PageView>& views) {
  // A header of 8 bytes, then 16 a view, 48 a row and 24 a column: one view with one row and no
  // columns takes 72.
  uint32_t size = 8 + 16 * uint32_t(views.size());
  for (const PageView& v : views) {
    for (const PageRow& r : v.rows) size += 48 + 24 * uint32_t(r.columns.size());
  }
  return size;
}

uint32_t OnlineTest::LayPage(uint32_t buffer, const std::vector<PageView>& views) {
  const rex::Memory& m = memory();
  const uint32_t size = PageBytes(views);
  m.Fill(buffer, 0, size);
  m.Write<uint32_t>(buffer, uint32_t(views.size()));
  m.Write<uint32_t>(buffer + 4, views.empty() ? 0 : buffer + 8);
  uint32_t next = buffer + 8 + 16 * uint32_t(views.size());
  for (size_t v = 0; v < views.size(); ++v) {
    const uint32_t view = buffer + 8 + 16 * uint32_t(v);
    m.Write<uint32_t>(view, views[v].id);
    m.Write<uint32_t>(view + 4, views[v].total);
    m.Write<uint32_t>(view + 8, uint32_t(views[v].rows.size()));
    m.Write<uint32_t>(view + 12, views[v].rows.empty() ? 0 : next);
    // `next` marks the first free byte. A view's rows are reserved as one run, then their columns
    // follow row by row, before the next view's rows begin.
    const uint32_t rows = next;
    next += 48 * uint32_t(views[v].rows.size());
    for (size_t r = 0; r < views[v].rows.size(); ++r) {
      const PageRow& row = views[v].rows[r];
      const uint32_t at = rows + 48 * uint32_t(r);
      m.Write<uint64_t>(at, row.xuid);
      m.Write<uint32_t>(at + 8, row.rank);
      m.Write<int64_t>(at + 16, row.rating);
      // A 16-character name fills the field with no terminator; shorter ones end in zeros from the
      // fill above.
      m.WriteBytes(at + 24, row.name.data(), uint32_t(std::min<size_t>(row.name.size(), 16)));
      m.Write<uint32_t>(at + 40, uint32_t(row.columns.size()));
      m.Write<uint32_t>(at + 44, row.columns.empty() ? 0 : next);
      for (const PageColumn& c : row.columns) {
        m.Write<uint16_t>(next, c.id);
        m.Write<uint8_t>(next + 8, c.type);
        m.Write<uint64_t>(next + 16, c.value);
        next += 24;
      }
    }
  }
  return size;
}

uint32_t OnlineTest::ColumnList(const std::vector<uint32_t>& ids) {
  const uint32_t list = Block(sizeof(script::LeaderboardColumnList));
  // Ids past the 64th are dropped, since 64 of 4 bytes reach offset 256, where the count is
  // stored.
  for (size_t i = 0; i < ids.size() && i < 64; ++i) memory().Write<uint32_t>(list + 4 * uint32_t(i), ids[i]);
  memory().Write<uint32_t>(list + 256, uint32_t(ids.size()));
  return list;
}

uint32_t OnlineTest::Rows(uint32_t count) {
  const uint32_t rows = Block(count * uint32_t(sizeof(script::StatsRow)));
  for (uint32_t i = 0; i < count; ++i) script::StatsRowConstruct(ctx(), rows + i * uint32_t(sizeof(script::StatsRow)));
  return rows;
}

}  // namespace zt::guest::testing
