/*
 * Accepts requests for an assist tick and does nothing with them.
 */
#include "game/src/metronome.h"

namespace ztr {

void ScheduleAssistTick(double, double) {}

}  // namespace ztr
