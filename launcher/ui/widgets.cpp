/*
 * Draws text, gaps and buttons through ImGui and, while a probe is installed, notes what was
 * drawn. The probe is one shared pointer: SetUiProbe sets it, the drawing helpers append to its
 * lists, and Find and Shows search them afterwards.
 */
#include "launcher/ui/widgets.h"

#include <imgui_internal.h>

#include <cmath>

namespace zt::launcher {
namespace {

// Not owned: whoever installs a probe must take it out again before destroying it.
UiProbe* g_probe = nullptr;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

void UiProbe::Clear() {
  items.clear();
  texts.clear();
}

// Searches from the back, so the latest of several equal names wins. The pointer leads into items
// and is lost when that list grows or is cleared.
const ProbedItem* UiProbe::Find(std::string_view name) const {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (Trim(it->name) == Trim(name)) return &*it;
  }
  return nullptr;
}

bool UiProbe::Shows(std::string_view part) const {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

void SetUiProbe(UiProbe* probe) { g_probe = probe; }
UiProbe* GetUiProbe() { return g_probe; }

// Call it directly after the widget, as ImGui keeps the state of the last item only.
void ProbeLastItem(std::string_view name) {
  if (!g_probe) return;
  const bool disabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
  const ImRect visible = ImGui::GetCurrentWindowRead()->InnerClipRect;
  ProbedItem item;
  item.name = std::string(name);
  item.min = ImGui::GetItemRectMin();
  item.max = ImGui::GetItemRectMax();
  item.enabled = !disabled;
  // With a visible part from 100 to 500, an item from 60 to 90 gives -40 and one from 480 to 520
  // gives 20. An item that sticks out at both ends keeps the lower value.
  if (item.min.y < visible.Min.y) item.offView = item.min.y - visible.Min.y;
  if (item.max.y > visible.Max.y) item.offView = item.max.y - visible.Max.y;
  item.windowCentre = visible.GetCenter();
  g_probe->items.push_back(std::move(item));
}

void ProbeText(std::string_view text) {
  if (g_probe) g_probe->texts.emplace_back(text);
}

void ColouredText(const Colour& colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ToImVec4(colour));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ProbeText(text);
}

void WrappedText(std::string_view text) {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ProbeText(text);
}

void WrappedText(const Colour& colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ToImVec4(colour));
  // The plain overload does the recording, so the text enters the probe once.
  WrappedText(text);
  ImGui::PopStyleColor();
}

void Gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

bool ProbedButton(const char* label, const ImVec2& size) {
  const bool clicked = ImGui::Button(label, size);
  ProbeLastItem(label);
  return clicked;
}

bool ProbedSmallButton(const char* label) {
  const bool clicked = ImGui::SmallButton(label);
  ProbeLastItem(label);
  return clicked;
}

// The main font counts as size 1.0. For factor 1.5 it starts at distance 0.5; with sizes 1.3 and
// 1.8 baked, 1.3 wins at 0.2 against 0.3. Factor 1.0 starts at 0, so nothing can replace the main
// font.
ImFont* BoldFont(const App& app, float factor) {
  ImFont* best = app.boldFont ? app.boldFont : app.regularFont;
  float distance = std::fabs(factor - 1.0f);
  for (const auto& [size, font] : app.boldSizes) {
    if (font && std::fabs(factor - size) < distance) {
      distance = std::fabs(factor - size);
      best = font;
    }
  }
  return best;
}

}  // namespace zt::launcher
