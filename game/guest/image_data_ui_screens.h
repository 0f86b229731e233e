#pragma once
// The registry's entries for the screen manager and the interface frame
// driver: the script function and event names, the button table, the
// frame timer's factor and cap, and the functions reached by address.
// Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstdint>

namespace zt::guest::image {

// The frame timer read, which the presentation layer may take over.
inline constexpr Address kReadFrameTimer{"ReadFrameTimer", 0x820A3FB0, 4};

// The screen manager's and the frame driver's own functions, reached
// through the table so that tests can stand in for them.
inline constexpr Address kScreenManagerUpdateEntry{
    "ScreenManagerUpdate", kUiScreenFunctions + 0x00, 4};
inline constexpr Address kScreenManagerEnterScreenEntry{
    "ScreenManagerEnterScreen", kUiScreenFunctions + 0x04, 4};
inline constexpr Address kScriptFrameEntry{"ScriptFrame",
                                           kUiScreenFunctions + 0x08, 4};
inline constexpr Address kPollDeviceSelectorEntry{"PollDeviceSelector",
                                                  kUiScreenFunctions + 0x0C, 4};
// The pressed-or-repeated query of a controller record.
inline constexpr Address kWasControlPressedOrRepeatedEntry{
    "WasControlPressedOrRepeated", kUiScreenFunctions + 0x10, 4};

// The storage-device selector's request record, polled every frame.
inline constexpr Address kSystemUiRequest{"SystemUiRequest", 0x821A0B38, 36};
// The Font's count of prepared texts, emptied every frame.
inline constexpr Address kFontPreparedCount{"Font prepared-text count",
                                            0x822DCAC8, 4};

// The tick count's milliseconds as seconds, and the longest frame step.
inline constexpr Float kUiTickSeconds{"interface tick-to-seconds factor",
                                      0x82001F54, 0.001f};
inline constexpr Float kUiFrameStepCap{"interface frame step cap", 0x820063A8,
                                       0.1f};

// --- Script functions
// ---------------------------------------------------------------- The
// per-frame function of screen and overlay, given the frame step.
inline constexpr String kUiFrameFunctionName{"interface frame function name",
                                             0x820060C8, 12, "OnFrame"};
// The overlay's start, running and end functions.
inline constexpr String kOverlayStartFunctionName{
    "overlay start function name", 0x820060BC, 12, "OverlayInit"};
inline constexpr String kOverlayRunFunctionName{"overlay running function name",
                                                0x820060B0, 12, "OverlayRun"};
inline constexpr String kOverlayEndFunctionName{"overlay end function name",
                                                0x820060A4, 12, "OverlayEnd"};
// The notification functions: a sign-in change, a player's user change.
inline constexpr String kSignInFunctionName{"sign-in function name", 0x82006054,
                                            16, "OnSignIn"};
inline constexpr String kUserChangeFunctionName{"user change function name",
                                                0x8200602C, 20, "OnUserChange"};
// A screen's two set-up functions (state 0), its running function, its
// exit function, and the event handlers of screen and overlay.
inline constexpr String kScreenSetUpFunctionName{"screen set-up function name",
                                                 0x82006238, 16, "ScreenInit"};
inline constexpr String kScreenStartFunctionName{"screen start function name",
                                                 0x82006228, 16, "ScreenStart"};
inline constexpr String kScreenUpdateFunctionName{"screen update function name",
                                                  0x82006208, 8, "Update"};
inline constexpr String kScreenExitFunctionName{"screen exit function name",
                                                0x82006200, 8, "Exit"};
inline constexpr String kScreenEventFunctionName{"screen event function name",
                                                 0x82006220, 8, "OnEvent"};
inline constexpr String kOverlayEventFunctionName{
    "overlay event function name", 0x82006210, 16, "OverlayEvent"};

// The table of five global function names that CallGlobalScriptFunction
// calls by index (0 a profile job finished, 1 a load started, 2 a save
// started); each word holds the address of its name in our name block.
inline constexpr uint32_t kGlobalFunctionTable = 0x821A1D94;
inline constexpr uint32_t kGlobalFunctionCount = 5;
inline constexpr uint32_t kGlobalFunctionNameSize = 32;
#define ZT_UI_GLOBAL_FUNCTION(i, text)                                         \
  inline constexpr Word kGlobalFunctionWord##i{                                \
      "global function name word " #i, kGlobalFunctionTable + 4 * (i),         \
      kUiScreenNameBlock + kGlobalFunctionNameSize * (i)};                     \
  inline constexpr String kGlobalFunctionName##i{                              \
      "global function name " #i,                                              \
      kUiScreenNameBlock + kGlobalFunctionNameSize * (i),                      \
      kGlobalFunctionNameSize, text};
ZT_UI_GLOBAL_FUNCTION(0, "OnProfileJobDone")
ZT_UI_GLOBAL_FUNCTION(1, "OnProfileLoadStarted")
ZT_UI_GLOBAL_FUNCTION(2, "OnProfileSaveStarted")
ZT_UI_GLOBAL_FUNCTION(3, "OnGlobalCall3")
ZT_UI_GLOBAL_FUNCTION(4, "OnGlobalCall4")
#undef ZT_UI_GLOBAL_FUNCTION

// --- Event names
// ----------------------------------------------------------------------
inline constexpr String kSignInEventName{"sign-in event name", 0x82006064, 16,
                                         "SIGN_IN_CHANGED"};
inline constexpr String kPadRemovedEventName{"pad removed event name",
                                             0x82006040, 20, "PAD_REMOVED"};
inline constexpr String kUserChangedEventName{"user changed event name",
                                              0x8200601C, 16, "USER_CHANGED"};
// The button table's events: up or down pressed, up or down pressed or
// repeated, left or right pressed or repeated, accept (A, or START) and
// cancel (B, or BACK), then the single buttons.
inline constexpr String kButtonComboAEvent{"button combo A event", 0x82005F80,
                                           16, "COMBO_A"};
inline constexpr String kButtonComboBEvent{"button combo B event", 0x82005F90,
                                           20, "COMBO_B"};
inline constexpr String kButtonUpPressedEvent{"button up pressed event",
                                              0x820049EC, 16, "UP_PRESSED"};
inline constexpr String kButtonDownPressedEvent{"button down pressed event",
                                                0x820049DC, 16, "DOWN_PRESSED"};
inline constexpr String kButtonUpStepEvent{"button up step event", 0x820049D0,
                                           12, "UP_STEP"};
inline constexpr String kButtonDownStepEvent{"button down step event",
                                             0x820049C4, 12, "DOWN_STEP"};
// Its place ends where the list's follow speed (0x82004674) begins.
inline constexpr String kButtonLeftStepEvent{"button left step event",
                                             0x82004668, 12, "LEFT_STEP"};
inline constexpr String kButtonRightStepEvent{"button right step event",
                                              0x82004658, 16, "RIGHT_STEP"};
inline constexpr String kButtonAcceptEvent{"button accept event", 0x820049B8,
                                           12, "ACCEPT"};
inline constexpr String kButtonCancelEvent{"button cancel event", 0x820049AC,
                                           12, "CANCEL"};
inline constexpr String kButton7Event{"button 7 pressed event", 0x82005FA4, 12,
                                      "PRESS_7"};
inline constexpr String kButton6Event{"button 6 pressed event", 0x82005FB0, 12,
                                      "PRESS_6"};
inline constexpr String kButton18Event{"button 18 pressed event", 0x82005FBC,
                                       12, "PRESS_18"};
inline constexpr String kButton19Event{"button 19 pressed event", 0x82005FC8,
                                       12, "PRESS_19"};
inline constexpr String kButton16Event{"button 16 pressed event", 0x82005FD4,
                                       12, "PRESS_16"};
inline constexpr String kButton17Event{"button 17 pressed event", 0x82005FE0,
                                       12, "PRESS_17"};
// 16 bytes: the text page's resting speed follows at 0x82004850.
inline constexpr String kButton7HeldEvent{"button 7 held event", 0x82004840, 16,
                                          "HOLD_7"};
inline constexpr String kButton6HeldEvent{"button 6 held event", 0x8200482C, 20,
                                          "HOLD_6"};
inline constexpr String kButton4HeldEvent{"button 4 held event", 0x82005FEC, 16,
                                          "HOLD_4"};
inline constexpr String kButton5HeldEvent{"button 5 held event", 0x82005FFC, 16,
                                          "HOLD_5"};
inline constexpr String kButton22Event{"button 22 repeat event", 0x8200600C, 16,
                                       "REPEAT_22"};

inline constexpr const Value *kUiScreenValues[] = {
    &kReadFrameTimer,
    &kScreenManagerUpdateEntry,
    &kScreenManagerEnterScreenEntry,
    &kScriptFrameEntry,
    &kPollDeviceSelectorEntry,
    &kWasControlPressedOrRepeatedEntry,
    &kSystemUiRequest,
    &kFontPreparedCount,
    &kUiTickSeconds,
    &kUiFrameStepCap,
    &kUiFrameFunctionName,
    &kOverlayStartFunctionName,
    &kOverlayRunFunctionName,
    &kOverlayEndFunctionName,
    &kSignInFunctionName,
    &kUserChangeFunctionName,
    &kScreenSetUpFunctionName,
    &kScreenStartFunctionName,
    &kScreenUpdateFunctionName,
    &kScreenExitFunctionName,
    &kScreenEventFunctionName,
    &kOverlayEventFunctionName,
    &kGlobalFunctionWord0,
    &kGlobalFunctionWord1,
    &kGlobalFunctionWord2,
    &kGlobalFunctionWord3,
    &kGlobalFunctionWord4,
    &kGlobalFunctionName0,
    &kGlobalFunctionName1,
    &kGlobalFunctionName2,
    &kGlobalFunctionName3,
    &kGlobalFunctionName4,
    &kSignInEventName,
    &kPadRemovedEventName,
    &kUserChangedEventName,
    &kButtonComboAEvent,
    &kButtonComboBEvent,
    &kButtonUpPressedEvent,
    &kButtonDownPressedEvent,
    &kButtonUpStepEvent,
    &kButtonDownStepEvent,
    &kButtonLeftStepEvent,
    &kButtonRightStepEvent,
    &kButtonAcceptEvent,
    &kButtonCancelEvent,
    &kButton7Event,
    &kButton6Event,
    &kButton18Event,
    &kButton19Event,
    &kButton16Event,
    &kButton17Event,
    &kButton7HeldEvent,
    &kButton6HeldEvent,
    &kButton4HeldEvent,
    &kButton5HeldEvent,
    &kButton22Event,
};

} // namespace zt::guest::image
