#pragma once
// The analysis of the sound that plays, for the visualizer: the left
// channel of an interleaved stereo frame, the RMS of a run of samples, the
// in-place split-radix real FFT (scaled by 1/n), the magnitude spectrum of
// its first n/2 bins, and the two analysers that blend one frame's energy
// and 128 bands into the `Game` object's double buffer. Arrays are console
// floats (big-endian) at console addresses.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

inline constexpr int32_t kAnalysisFrameFloats = 512;  // 256 interleaved stereo frames
inline constexpr int32_t kSpectrumPoints = 256;
inline constexpr int32_t kSpectrumBands = 128;

// left[i] = interleaved[2i] for i < count/2; an odd last value is ignored.
void ExtractLeftChannel(rex::PPCContext& ctx, uint32_t interleaved, uint32_t left, int32_t count);
// *result = sqrt(sum of squares / count); count must be above 0.
void ComputeRms(rex::PPCContext& ctx, int32_t count, uint32_t samples, uint32_t result);
// Packed result: element k (k <= n/2) holds Re X(k)/n, element n-k
// (0 < k < n/2) holds Im X(k)/n. n is a power of two from 2 on; any other
// n leaves the data as it is.
void FourierTransform(rex::PPCContext& ctx, uint32_t data, int32_t n);
// Transforms data in place and writes n/2 magnitudes times the spectrum
// scale; element 0 carries no bin and is 0.
void ComputeSpectrum(rex::PPCContext& ctx, uint32_t data, uint32_t magnitudes, int32_t n);

// The half of the double buffer that the index does not select: each of
// its 128 bands becomes K x (band + new).
void SmoothSpectrum(rex::PPCContext& ctx, uint32_t game, uint32_t spectrum);
// One frame of 512 interleaved floats into the energy and the bands of the
// unselected half, then the new-spectrum flag: the work of both analysers
// (MusicOutputCallback and the output analyser effect). The blend holds
// the analysis area's lock, which the two analysers' threads share.
void AnalyseFrame(rex::PPCContext& ctx, uint32_t frame);

}  // namespace zt::guest::sound
