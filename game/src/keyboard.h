#pragma once
// The settings screen's keyboard page: the keys of each bindable button as
// texts, the d-pad presets, and the capture of a new key for a button on a
// thread of its own. Reached through the settings command router.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ztr {

bool IsKeyboardItem(std::string_view item);
bool IsKeyboardAction(std::string_view action);
std::string KeyboardCommand(std::string_view command, std::string_view item, std::string_view value);
// Rewrites the eight bind texts.
void RefreshBindTexts();
// Shows each key name of a key list as the page does ("Return" as "Enter",
// "Numpad5" as "Num 5"), joined with " / "; "-" for an empty list.
std::string BindText(std::string_view keys);
// A key list: names split at ",", blanks trimmed, empty names dropped.
std::vector<std::string> SplitKeyList(std::string_view keys);

// Routes the settings screen's keyboard items and actions here.
void InstallKeyboardRoute();

// Asks a running key capture to stop and waits for its thread; called at
// closing, before the runtime goes.
void StopKeyCapture();

namespace internal {
bool KeyCaptureRunning();
// The looks at the keys the running capture has taken (tests).
uint64_t KeyCapturePolls();
// Waits until no capture runs (tests).
void WaitForKeyCapture();
// Makes the next capture's thread fail to start (tests).
void FailNextCaptureThread();
}  // namespace internal

}  // namespace ztr
