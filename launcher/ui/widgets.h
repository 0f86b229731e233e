#pragma once
// Small drawing helpers of the launcher interface, and the probe that
// records what a frame drew (items by name with their rectangles, and the
// texts), for the scripted runs and the tests. Without a probe installed the
// helpers draw and record nothing.
#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

#include "launcher/ui/app.h"

namespace zt::launcher {

struct ProbedItem {
  std::string name;
  ImVec2 min, max;
  bool enabled = true;
  // How far the item lies outside its window's visible part, vertically:
  // negative above it, positive below, 0 when it is in view.
  float offView = 0.0f;
  ImVec2 windowCentre;  // the middle of that window's visible part
};

class UiProbe {
 public:
  void Clear();
  // The last item of that name drawn in the frame (names compared without
  // leading and trailing blanks); null when none.
  const ProbedItem* Find(std::string_view name) const;
  // True when a drawn text contains `part`.
  bool Shows(std::string_view part) const;

  std::vector<ProbedItem> items;
  std::vector<std::string> texts;
};

void SetUiProbe(UiProbe* probe);
UiProbe* GetUiProbe();
// Records the last drawn item under `name`.
void ProbeLastItem(std::string_view name);
void ProbeText(std::string_view text);

inline ImVec4 ToImVec4(const Colour& c) { return ImVec4(c[0], c[1], c[2], c[3]); }

// Text in a colour; wrapped text in a colour (default: the style's).
void ColouredText(const Colour& colour, std::string_view text);
void WrappedText(std::string_view text);
void WrappedText(const Colour& colour, std::string_view text);
// A vertical gap of `height` pixels.
void Gap(float height);
// A button recorded under its label; true when clicked.
bool ProbedButton(const char* label, const ImVec2& size = ImVec2(0, 0));
bool ProbedSmallButton(const char* label);

// The bold font baked nearest to `factor` x fontSize (the regular font when
// there is no bold one).
ImFont* BoldFont(const App& app, float factor);

}  // namespace zt::launcher
