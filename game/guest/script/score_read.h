#pragma once
// The song score read: the signed-in player's own scores for every track
// of one catalogue pack at one level, in one statistics read, copied into
// the current user's progress record; a flag per pack, level and variant
// remembers what has been fetched.
#include <cstddef>
#include <cstdint>

#include "game/guest/script/stats_tasks.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

inline constexpr uint32_t kScoreReadViews = 10;

struct ScoreReadTask {
  rex::be<uint32_t> classTable;          // +0
  StatsReadTask read;                    // +4
  rex::be<uint32_t> packIndex;           // +44
  rex::be<uint32_t> level;               // +48
  rex::be<uint32_t> viewIds[kScoreReadViews];  // +52
  rex::be<uint32_t> viewCount;           // +92
  uint8_t busy;                          // +96
  uint8_t pad97[3];
};
static_assert(sizeof(ScoreReadTask) == 100);
static_assert(offsetof(ScoreReadTask, read) == 4 && offsetof(ScoreReadTask, busy) == 96);

void ScoreReadTaskConstruct(rex::PPCContext& ctx, uint32_t task);
uint32_t ScoreReadTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags);
void ReadScoresStart(rex::PPCContext& ctx, uint32_t task, uint32_t pack_index, uint32_t level);
void ReadScoresUpdate(rex::PPCContext& ctx, uint32_t task);

void RegisterScoreRead(rex::FunctionTable& table);

}  // namespace zt::guest::script
