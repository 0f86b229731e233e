#include "game/src/input_offset.h"

#include "runtime/rex/clock.h"

namespace ztr {

double SteadyNowSeconds() { return static_cast<double>(rex::MonotonicNanoseconds()) * 1e-9; }

double InputAudioLagSeconds() { return 0.0; }

bool SongTimeNow(double*) { return false; }

int32_t TakeShoulderSteps() { return 0; }

}  // namespace ztr
