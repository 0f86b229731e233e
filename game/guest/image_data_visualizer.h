#pragma once
// The registry's entries for the visualizer's per-frame update: its tuning
// values, the camera eye hook's entry and the entries through which the
// update reaches the controls and the launcher. Included by image_data.h;
// the rules there hold (values by role, addresses only where they are
// known, chosen addresses in the chosen region). Places that other
// subsystems already name are references.
#include <array>
#include <cstdint>

namespace zt::guest::image {

// --- Visualizer update: the player's steering ----------------------------------
// speed = VisSpeedBase^(SpeedSensitivity x (a - b)) from the two triggers.
inline constexpr Float kSpeedSensitivity{"visualizer speed sensitivity", 0, 1.0f};
inline constexpr Float kVisSpeedBase{"visualizer speed base", 0, 2.0f};
// How far ahead on the path (seconds) the camera takes its direction.
inline constexpr Float kLookAhead{"visualizer look ahead", 0, 0.5f};
// The zoom's step per frame and the camera distance at zoom 0 and 1.
inline constexpr Float kZoomRate{"visualizer zoom rate", 0, 0.02f};
inline constexpr Float kZoomDistanceScale{"visualizer zoom distance scale", 0, 60.0f};
inline constexpr Float kZoomDistanceBase{"visualizer zoom distance base", 0, 30.0f};
// The framing: a width seen at the framing angle from every distance.
inline constexpr Float kFramingWidth{"visualizer framing width", 0, 20.0f};
inline constexpr Float kFramingAngle{"visualizer framing angle", 0, 0.6f};
inline constexpr Float kRollSmoothing{"visualizer roll smoothing", 0, 0.1f};
inline constexpr Float kRollScale{"visualizer roll scale", 0, 0.5f};
inline constexpr Float kOrbitSmoothing{"visualizer orbit smoothing", 0, 0.05f};
inline constexpr Float kOrbitYawScale{"visualizer orbit yaw scale", 0, 1.5f};
inline constexpr Float kOrbitPitchScaleA{"visualizer orbit pitch scale A", 0, 0.6f};
inline constexpr Float kOrbitPitchScaleB{"visualizer orbit pitch scale B", 0, 0.6f};
// The look-at point's height over the path point (a signed integer).
inline constexpr Word kLookHeight{"visualizer look height", 0, 10};
// Frames between two redraws of the launch patterns (a signed integer; 0:
// never).
inline constexpr Word kPatternPeriod{"visualizer pattern period", 0, 1800};
// The fader timers' step per visualizer frame.
inline constexpr Float kVisTimerStep{"visualizer timer step", 0, 1.0f / 60.0f};
// The visualizer path's length in seconds, as the path is loaded with it.
inline constexpr const Float& kVisualizerPathDuration = kDefaultPathDuration;
// The field of view's factor: the path's second spline weight.
inline constexpr const Float& kVisFovFactor = kPathBasisKb;

// Chosen: functions from kChosenBase + 0xFE000.
inline constexpr uint32_t kVisualizerFunctions = kChosenBase + 0xFE000;
// The camera eye hook: called with the update's frame in r1 and the game
// object in r31 (the look-at point at r1+112); by default it does nothing.
inline constexpr Address kVisualizerEyeHookEntry{"ZtrVisualizerEyeHook", kVisualizerFunctions + 0x00, 4};
inline constexpr Address kGetPadControlValueEntry{"GetPadControlValue", kVisualizerFunctions + 0x04, 4};
inline constexpr Address kIsControlDownEntry{"IsControlDown", kVisualizerFunctions + 0x08, 4};
inline constexpr Address kLaunchPatternsInitEntry{"LaunchPatternsInit", kVisualizerFunctions + 0x0C, 4};
inline constexpr Address kVisualizerLauncherEntry{"VisualizerLauncher", kVisualizerFunctions + 0x10, 4};
inline constexpr Address kLaunchBigBurstEntry{"LaunchBigBurst", kVisualizerFunctions + 0x14, 4};
inline constexpr Address kFrameRollEntry{"FrameRoll", kVisualizerFunctions + 0x18, 4};
inline constexpr Address kCameraShakeUpdateEntry{"CameraShakeUpdate", kVisualizerFunctions + 0x1C, 4};

namespace detail {
inline constexpr const Value* kVisualizerList[] = {
    &kSpeedSensitivity, &kVisSpeedBase, &kLookAhead, &kZoomRate, &kZoomDistanceScale, &kZoomDistanceBase,
    &kFramingWidth, &kFramingAngle, &kRollSmoothing, &kRollScale, &kOrbitSmoothing, &kOrbitYawScale,
    &kOrbitPitchScaleA, &kOrbitPitchScaleB, &kLookHeight, &kPatternPeriod, &kVisTimerStep,
    &kVisualizerEyeHookEntry, &kGetPadControlValueEntry, &kIsControlDownEntry, &kLaunchPatternsInitEntry,
    &kVisualizerLauncherEntry, &kLaunchBigBurstEntry, &kFrameRollEntry, &kCameraShakeUpdateEntry,
};
}  // namespace detail
inline constexpr auto kVisualizerValues = std::to_array(detail::kVisualizerList);

}  // namespace zt::guest::image
