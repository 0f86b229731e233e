#pragma once
// The metronome and the assist ticks, mixed into the console audio frames.
namespace ztr {

// Queues the tick sound to start `lead` seconds from now on the sample
// clock, at `volume`.
void ScheduleAssistTick(double lead, double volume);

}  // namespace ztr
