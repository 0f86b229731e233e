/*
 * Keeps the gain in one atomic, which Output::SubmitPlanar reads once per submitted frame.
 */
#include "runtime/rex/audio/output_gain.h"

#include <atomic>

namespace rex::audio {
namespace {

std::atomic<float> g_gain{1.0f};

}  // namespace

void SetOutputGain(float gain) { g_gain.store(gain); }
float GetOutputGain() { return g_gain.load(); }

}  // namespace rex::audio
