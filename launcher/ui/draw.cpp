/*
 * Draws the launcher window afresh from the App record in each frame and turns clicks into calls
 * on App or small edits of its lists. DrawFrame lays out the title, a body with two tabs and the
 * footer; the Setup tab runs from the game choice through the DLC table to the install section,
 * and app.busy decides which controls are live. File dialogs answer through callbacks that may run
 * in a later frame. SetUpInterfaceLibrary must have run before the first frame, because it creates
 * the context, style and fonts that the drawing code uses.
 */
#include "launcher/ui/draw.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "launcher/ui/settings_tab.h"
#include "launcher/ui/startup.h"
#include "launcher/ui/widgets.h"
#include "settings/settings_file.h"

namespace zt::launcher {
namespace fs = std::filesystem;
namespace {

// A path in the UTF-8 form the interface draws.
std::string WideToUtf8(const fs::path& path) { return settings::PathToUtf8(path); }

void Heading(const App& app, const char* text) {
  // The factor is one of the bold sizes LoadLauncherFonts bakes; a new factor needs an entry in
  // its list to be baked too.
  ImGui::PushFont(BoldFont(app, 1.15f));
  ImGui::TextUnformatted(text);
  ProbeText(text);
  ImGui::PopFont();
}

// A gap of 1.5 x the item spacing, a separator and the gap again.
void SectionBreak() {
  // The style's vertical spacing of 9 at scale 1 gives a gap of 13.5 on each side.
  const float gap = 1.5f * ImGui::GetStyle().ItemSpacing.y;
  Gap(gap);
  ImGui::Separator();
  Gap(gap);
}

// A bar across the full width with a segment that keeps moving, for work
// of unknown size.
void MovingProgressBar(float seconds) {
  // Zero progress draws just the empty frame, the width of -FLT_MIN stretches it to the right
  // edge, and the empty overlay suppresses the default percentage. The rectangle queries must
  // follow directly, since they describe the last item.
  ImGui::ProgressBar(0.0f, ImVec2(-FLT_MIN, 0.0f), "");
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  const float width = b.x - a.x;
  const float segment = 0.2f * width;
  // One pass takes 1 / 0.75, about 1.33 seconds. For a bar 500 wide the segment is 100: phase 0
  // puts it at -100, just outside the left edge, phase 0.5 at 200, and a phase close to 1 almost
  // at 500, so it leaves on the right before it enters again.
  const float phase = std::fmod(seconds * 0.75f, 1.0f);
  const float x0 = a.x - segment + (width + segment) * phase;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(a, b, true);
  // Both ends are clamped to the bar, so a segment that is partly outside is drawn shorter and its
  // rounded corners stay visible.
  draw->AddRectFilled(ImVec2(std::max(a.x, x0), a.y), ImVec2(std::min(b.x, x0 + segment), b.y),
                      ImGui::GetColorU32(ImGuiCol_PlotHistogram), ImGui::GetStyle().FrameRounding);
  draw->PopClipRect();
}

// The marker before the status sentence: a dot in the sentence's colour.
void StatusMarker(const Colour& colour) {
  const float h = ImGui::GetTextLineHeight();
  // The position is read before Dummy moves the cursor on. Dummy reserves a square one text line
  // high, since draw-list shapes take no layout space: a 20 pixel line gives a radius of 6 around
  // the point (10, 10).
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(h, h));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 0.5f * h, p.y + 0.5f * h), 0.3f * h,
                                              ImGui::GetColorU32(ToImVec4(colour)));
}

// A check result takes precedence over the installed state, so a newly chosen copy is described
// even when a game is already installed.
void DrawGameState(App& app) {
  if (app.checkResult) {
    const GameCheckResult& r = *app.checkResult;
    if (r.installable) {
      // Warnings alone leave the copy installable and merely turn the mark amber; a copy that is
      // not installable gets the red mark.
      ColouredText(r.warnings.empty() ? kGreen : kAmber, "OK");
    } else {
      ColouredText(kRed, "X");
    }
    ImGui::SameLine();
    WrappedText(r.title);
    ColouredText(kDim, WideToUtf8(r.source_path));
    for (const std::string& problem : r.problems) {
      ColouredText(kRed, "-");
      ImGui::SameLine();
      WrappedText(problem);
    }
    for (const std::string& warning : r.warnings) {
      ColouredText(kAmber, "-");
      ImGui::SameLine();
      WrappedText(warning);
    }
  } else if (app.installState.installed) {
    ColouredText(app.installState.complete ? kGreen : kAmber, app.installState.complete ? "OK" : "!");
    ImGui::SameLine();
    WrappedText(app.installState.message);
  } else {
    ColouredText(kDim, "-");
    ImGui::SameLine();
    WrappedText("Not chosen yet");
  }
}

void DrawDlcSection(App& app, bool busy) {
  // This local name hides the namespace alias for ordinary use, but a name in front of :: is
  // looked up among namespaces and types, so fs::path below still means the filesystem path.
  const float fs = app.fontSize;
  Heading(app, "DLC (optional)");
  WrappedText(kDim,
              "Add your DLC packages, the files as they came from the console. Unfinished prototype packs are "
              "welcome too: the game repairs what it can. You can also drop files or folders on this window.");
  ImGui::BeginDisabled(busy);
  if (ProbedButton("Add DLC...")) {
    // The callback keeps a reference to app and may run in a later frame, so App has to outlive
    // the window that holds the dialog.
    ShowOpenFileDialog(app, true, {{"DLC packages (all files)", "*.*"}}, "Choose your Zantorra DLC packages",
                       [&app](const std::vector<fs::path>& paths) { app.CheckDlcFiles(paths); });
  }
  ImGui::EndDisabled();

  if (app.installedDlc.empty() && app.dlcCandidates.empty()) {
    ImGui::SameLine();
    ColouredText(kDim, "No DLC added");
    return;
  }
  // Rows just record a request. The lists change after EndTable, because erasing inside the loops
  // would shift the entries still to be drawn.
  RowRequest removeRequest, dropRequest;
  if (ImGui::BeginTable("dlc", 3,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("Pack", ImGuiTableColumnFlags_WidthStretch, 3.0f);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthStretch, 3.0f);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 6.0f * fs);
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < app.installedDlc.size(); ++i) {
      DrawDlcRow(app.installedDlc[i], true, i, busy, removeRequest, dropRequest);
    }
    for (size_t i = 0; i < app.dlcCandidates.size(); ++i) {
      DrawDlcRow(app.dlcCandidates[i], false, i, busy, removeRequest, dropRequest);
    }
    ImGui::EndTable();
  }
  // Dropping a candidate changes the list alone and touches no file. With three candidates and
  // index 1, the third moves to index 1 for the next frame.
  if (dropRequest.set && dropRequest.index < app.dlcCandidates.size()) {
    app.dlcCandidates.erase(app.dlcCandidates.begin() + static_cast<std::ptrdiff_t>(dropRequest.index));
  }
  // The entry leaves the list when RemoveDlcPack succeeds; on failure the row stays and the status
  // line carries the reason.
  if (removeRequest.set && removeRequest.index < app.installedDlc.size()) {
    std::string error;
    if (RemoveDlcPack(app.installedDlc[removeRequest.index], &error)) {
      // Its row goes at once; the folder's list follows from the listing.
      app.installedDlc.erase(app.installedDlc.begin() + static_cast<std::ptrdiff_t>(removeRequest.index));
    } else {
      app.statusText = "Could not remove the pack: " + error + ".";
      app.statusColour = kRed;
    }
    // Runs after success and failure alike.
    app.RefreshInstallState();
  }
}

// While a task runs, this shows its progress and a Cancel button and returns early, so the Install
// button and the last status text are not drawn then.
void DrawInstallSection(App& app, bool busy) {
  const float fs = app.fontSize;
  Heading(app, "Install");
  ColouredText(kDim, "Installs into the launcher's folder: " + WideToUtf8(app.launcherFolder));

  if (busy) {
    const std::string step = GetProgressStep(app.progress);
    const std::string line = step.empty() ? std::string("Working...") : step + "...";
    ImGui::TextUnformatted(line.c_str());
    ProbeText(line);
    // A total of zero or less means the amount of work is unknown, which selects the moving bar.
    const int64_t total = app.progress.total.load();
    if (total > 0) {
      // A negative count is raised to 0 before the cast to unsigned, where it would turn into a
      // huge size.
      const int64_t done = std::max<int64_t>(0, app.progress.done.load());
      // The division is done in double, since large byte counts lose digits in float, and is
      // capped at 1 in case done passes total. For example, 3 of 12 gives 0.25.
      const float fraction = std::min(1.0f, static_cast<float>(static_cast<double>(done) / static_cast<double>(total)));
      const std::string overlay = FormatByteSize(static_cast<uint64_t>(done)) + " of " +
                                  FormatByteSize(static_cast<uint64_t>(total));
      ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 0.0f), overlay.c_str());
      ProbeText(overlay);
    } else {
      MovingProgressBar(static_cast<float>(ImGui::GetTime()));
    }
    // This just sets a flag; the section stays in its busy form until app.busy is cleared.
    if (ProbedButton("Cancel")) app.progress.cancel.exchange(true);
    return;
  }

  const bool ready = app.checkResult && app.checkResult->installable;
  // Candidates that were not recognised as DLC stay in the table but are not counted.
  const size_t packs = static_cast<size_t>(
      std::count_if(app.dlcCandidates.begin(), app.dlcCandidates.end(), [](const DlcEntry& e) { return e.is_dlc; }));
  const bool installed = app.installState.installed;
  // DLC on its own needs an installed game, while a ready game can be installed with or without
  // packs.
  const bool possible = ready || (packs > 0 && installed);
  if (possible) {
    // A ready game with two packs reads "the game and 2 DLC packs"; one pack for an installed game
    // reads "1 DLC pack".
    std::string what;
    if (ready) what = "the game";
    if (packs > 0) {
      if (ready) what += " and ";
      what += std::to_string(packs) + " DLC pack" + (packs == 1 ? "" : "s");
    }
    ColouredText(kGreen, ">");
    ImGui::SameLine();
    WrappedText("Ready to install " + what + ".");
    // Testing ready first matters: it is true only when checkResult holds a value, which makes the
    // dereferences after it valid.
    if (ready && app.checkResult->source_kind == kSourceProgram && !app.checkResult->tested) {
      // Installed folder and all: the player sees what that is first.
      WrappedText(kAmber, "This copy cannot be checked file by file, so Install copies everything in its folder " +
                              WideToUtf8(app.checkResult->source_folder) + ": " +
                              FormatByteSize(app.checkResult->total_bytes) + ".");
    }
    if (ready && installed) {
      ColouredText(kDim, "The game files already in the folder will be replaced. Saves and settings are kept.");
    }
  } else if (!installed) {
    ColouredText(kDim, "-");
    ImGui::SameLine();
    // Reached when nothing can be installed and no game is present. A check result at this point
    // is one that was not installable, hence the hint to fix the problem. With a game installed
    // and nothing new chosen, no hint is shown.
    WrappedText(app.checkResult ? "Fix the problem above, or choose another copy."
                                : "Choose your game files to continue.");
  }
  // AccentButton returns false while disabled, so Install is not called unless possible holds.
  if (AccentButton("Install", kAccentOrange, possible, ImVec2(9.0f * fs, 0.0f))) app.Install();
  if (!app.statusText.empty()) {
    StatusMarker(app.statusColour);
    ImGui::SameLine();
    WrappedText(app.statusColour, app.statusText);
  }
}

void DrawSetupTab(App& app) {
  // Read once and handed to the sections, so that all parts of the tab agree within a frame even
  // if the value changes meanwhile.
  const bool busy = app.busy.load();
  Gap(2.0f);
  Heading(app, "Game files");
  WrappedText(kDim,
              "Zantorra is not included. Choose your own copy: the default.xex in the unpacked game folder, or the "
              "game's package file as it came from your console.");
  if (busy) {
    ImGui::BeginDisabled();
    ProbedButton("Browse for the game...");
    ImGui::EndDisabled();
  } else if (ProbedButton(app.checkResult ? "Choose a different copy..." : "Browse for the game...")) {
    // ShowOpenFileDialog does not call back with an empty list, which is what makes paths.front()
    // valid.
    ShowOpenFileDialog(app, false,
                       {{"default.xex or the game's package (all files)", "*.*"}, {"default.xex", "*.xex"}},
                       "Choose your copy of Zantorra",
                       [&app](const std::vector<fs::path>& paths) { app.CheckGame(paths.front()); });
  }
  ImGui::SameLine();
  DrawGameState(app);

  SectionBreak();
  DrawDlcSection(app, busy);
  SectionBreak();
  DrawInstallSection(app, busy);
}

void DrawFooter(App& app) {
  const float fs = app.fontSize;
  const bool busy = app.busy.load();
  // Play needs an installed game and no running task.
  const bool playEnabled = app.installState.installed && !busy;
  ImGui::Separator();
  ImGui::PushFont(BoldFont(app, 1.2f));
  // The height is worked out while the larger bold font is pushed, so it follows that font's frame
  // height and not the regular one's.
  const bool play = AccentButton("Play", kPink, playEnabled, ImVec2(10.0f * fs, 1.3f * ImGui::GetFrameHeight()));
  ImGui::PopFont();
  if (play) StartGame(app);
  ImGui::SameLine();
  // The group makes the checkbox and the line under it one item, so both stack to the right of
  // Play.
  ImGui::BeginGroup();
  ImGui::Checkbox("Close the launcher when the game starts", &app.closeOnStart);
  ProbeLastItem("Close the launcher when the game starts");
  if (playEnabled) {
    if (ProbedSmallButton("Open the game folder") && app.mainWindow) app.mainWindow->OpenFolder(app.launcherFolder);
  } else {
    ColouredText(kDim, busy ? "Please wait..." : "Install the game first (Setup tab).");
  }
  ImGui::EndGroup();
}

}  // namespace

void DrawFrame(App& app) {
  const float fs = app.fontSize;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  ImGui::Begin("launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);

  ImGui::PushFont(BoldFont(app, 1.9f));
  ColouredText(kAccentOrange, "Zantorra");
  ImGui::SameLine(0.0f, 0.4f * fs);
  ColouredText(kPink, "Vornax");
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 0.75f * fs);
  ColouredText(kDim, std::string("launcher ") + kLauncherVersion);

  const ImGuiStyle& style = ImGui::GetStyle();
  // A negative height leaves that much room below the body for the footer. With a 20 pixel font at
  // scale 1 the frame height is 20 + 2 x 7 = 34, so 1.6 x 34 + 3 x 9 = 81.4 pixels remain.
  ImGui::BeginChild("body", ImVec2(0.0f, -(1.6f * ImGui::GetFrameHeight() + 3.0f * style.ItemSpacing.y)), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  if (ImGui::BeginTabBar("tabs")) {
    // The result is kept so that the tab itself can be probed as the last item, open or not,
    // before its contents add further items.
    const bool setup = ImGui::BeginTabItem("  Setup  ");
    ProbeLastItem("  Setup  ");
    if (setup) {
      DrawSetupTab(app);
      ImGui::EndTabItem();
    }
    const bool settingsTab = ImGui::BeginTabItem("  Game Settings  ");
    ProbeLastItem("  Game Settings  ");
    if (settingsTab) {
      DrawGameSettingsTab(app);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  // EndChild and End are due whatever their Begin calls returned, unlike EndTabBar and EndTabItem,
  // which belong to a true result.
  ImGui::EndChild();

  DrawFooter(app);
  ImGui::End();
}

// Serves both lists: installed selects the button's label and which of the two requests a click
// fills in. The row itself changes neither list.
void DrawDlcRow(const DlcEntry& entry, bool installed, size_t index, bool busy, RowRequest& removeRequest,
                RowRequest& dropRequest) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(entry.display_name.c_str());
  ProbeText(entry.display_name);
  // A size that could not be read is left out rather than shown as a number.
  std::string detail = ShortFileName(entry.file_name);
  if (entry.file_size >= 0) detail += ", " + FormatByteSize(static_cast<uint64_t>(entry.file_size));
  ColouredText(kDim, detail);
  // The tooltip belongs to the detail text just drawn. The "%s" keeps a percent sign in a path
  // from being read as a format.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", WideToUtf8(entry.path).c_str());

  ImGui::TableNextColumn();
  const DlcRowState state = DlcRowStateOf(entry, installed);
  // With a state text, entry.status is an amber addition below it; without one, entry.status is
  // the whole message and is shown in red.
  if (!state.text.empty()) {
    const Colour& colour = state.tone == DlcRowTone::kInstalled ? kGreen
                           : state.tone == DlcRowTone::kReady   ? kAccentOrange
                                                                : kAmber;
    ColouredText(colour, state.text);
    if (!entry.status.empty()) WrappedText(kAmber, entry.status);
  } else {
    WrappedText(kRed, entry.status);
  }

  ImGui::TableNextColumn();
  // Rows share their button labels, so each needs its own ID. Installed row 0 gets 10000 and
  // candidate row 0 gets 0; the two ranges stay apart as long as there are at most 10000
  // candidates.
  ImGui::PushID(static_cast<int>(installed ? index + 10000 : index));
  ImGui::BeginDisabled(busy);
  const char* label = installed ? "Remove" : "Don't add";
  if (ImGui::SmallButton(label)) {
    RowRequest& request = installed ? removeRequest : dropRequest;
    request.set = true;
    request.index = index;
  }
  ProbeLastItem(std::string(label) + ":" + entry.file_name);
  ImGui::EndDisabled();
  ImGui::PopID();
}

bool AccentButton(const char* label, const Colour& c, bool enabled, const ImVec2& size) {
  if (!enabled) ImGui::BeginDisabled();
  ImGui::PushStyleColor(ImGuiCol_Button, ToImVec4(c));
  // Brightening is capped at 1 per channel: 0.5 becomes 0.56, while 0.96 would become 1.075 and is
  // cut to 1. The held colour only gets darker and needs no cap.
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(std::min(1.0f, 1.12f * c[0]), std::min(1.0f, 1.12f * c[1]),
                                                       std::min(1.0f, 1.12f * c[2]), 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.85f * c[0], 0.85f * c[1], 0.85f * c[2], 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
  const bool clicked = ImGui::Button(label, size);
  ProbeLastItem(label);
  // The count must match the four colours pushed above.
  ImGui::PopStyleColor(4);
  if (!enabled) ImGui::EndDisabled();
  return enabled && clicked;
}

void ShowOpenFileDialog(App& app, bool several, std::vector<FileType> types, std::string title,
                        std::function<void(const std::vector<fs::path>&)> done) {
  if (!app.mainWindow) return;
  FileDialogRequest request{several, std::move(types), std::move(title)};
  // The callback is moved into the wrapper because the answer can arrive after this function has
  // returned. The wrapper swallows an empty answer, so callers need no check for a cancelled
  // dialog.
  app.mainWindow->OpenFileDialog(request, [done = std::move(done)](std::vector<fs::path> paths) {
    if (!paths.empty()) done(paths);
  });
}

std::string ShortFileName(const std::string& name) {
  // Exactly 20 bytes still pass unchanged. A longer name becomes 8 + 3 + 4 = 15 bytes:
  // "abcdefghijklmnopqrstuvwxyz" gives "abcdefgh...wxyz".
  if (name.size() <= 20) return name;
  return name.substr(0, 8) + "..." + name.substr(name.size() - 4);
}

void ApplyLauncherStyle(float scale) {
  // Fills in the whole colour table first; the assignments below replace part of it and would be
  // lost if this came later.
  ImGui::StyleColorsDark();
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(22, 18);
  s.WindowRounding = 0;
  s.ChildRounding = 8;
  s.PopupRounding = 6;
  s.FramePadding = ImVec2(12, 7);
  s.FrameRounding = 6;
  s.ItemSpacing = ImVec2(10, 9);
  s.GrabRounding = 6;
  s.TabRounding = 6;
  ImVec4* c = s.Colors;
  // The same values as kClearColour in the header; change both together, or the cleared background
  // and the window drawn over it will differ.
  c[ImGuiCol_WindowBg] = ImVec4(0.055f, 0.06f, 0.10f, 1.0f);
  c[ImGuiCol_ChildBg] = ImVec4(0.09f, 0.095f, 0.15f, 1.0f);
  c[ImGuiCol_PopupBg] = ImVec4(0.10f, 0.105f, 0.16f, 1.0f);
  c[ImGuiCol_Border] = c[ImGuiCol_Separator] = ImVec4(0.20f, 0.21f, 0.30f, 1.0f);
  c[ImGuiCol_FrameBg] = ImVec4(0.14f, 0.15f, 0.22f, 1.0f);
  c[ImGuiCol_FrameBgHovered] = ImVec4(0.19f, 0.20f, 0.29f, 1.0f);
  c[ImGuiCol_FrameBgActive] = ImVec4(0.23f, 0.24f, 0.34f, 1.0f);
  c[ImGuiCol_Button] = ImVec4(0.18f, 0.19f, 0.28f, 1.0f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.25f, 0.26f, 0.37f, 1.0f);
  c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = ImVec4(0.30f, 0.31f, 0.44f, 1.0f);
  c[ImGuiCol_Header] = ImVec4(0.20f, 0.21f, 0.31f, 1.0f);
  c[ImGuiCol_HeaderHovered] = ImVec4(0.26f, 0.27f, 0.39f, 1.0f);
  c[ImGuiCol_Tab] = ImVec4(0.11f, 0.12f, 0.18f, 1.0f);
  c[ImGuiCol_TabHovered] = ImVec4(0.96f, 0.26f, 0.55f, 0.55f);
  c[ImGuiCol_TabActive] = ImVec4(0.96f, 0.26f, 0.55f, 0.85f);  // the selected tab
  // The histogram colour also fills the progress bars, including the segment MovingProgressBar
  // draws.
  c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = c[ImGuiCol_PlotHistogram] = ToImVec4(kAccentOrange);
  c[ImGuiCol_TableHeaderBg] = ImVec4(0.12f, 0.13f, 0.20f, 1.0f);
  c[ImGuiCol_TableRowBgAlt] = ImVec4(1.0f, 1.0f, 1.0f, 0.03f);
  // Has to come last, as it multiplies the sizes in place. Sizes not set above, such as the
  // scrollbar's, would be scaled again by a second call on the same context. Fonts are not
  // covered, so LoadLauncherFonts applies the scale itself.
  s.ScaleAllSizes(scale);
}

void SetUpInterfaceLibrary(App& app, float scale, const fs::path& regularFile, const fs::path& boldFile) {
  IMGUI_CHECKVERSION();
  // The context must exist before the IO and style records are used; the caller starts its
  // back-ends after this function.
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  ApplyLauncherStyle(scale);
  LoadLauncherFonts(app, scale, regularFile, boldFile);
}

void LoadLauncherFonts(App& app, float scale, const fs::path& regularFile, const fs::path& boldFile) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  auto load = [&](const fs::path& file, float factor) -> ImFont* {
    // A base size of 20 with factor 1.9 and scale 1.25 is baked at 47.5 pixels.
    const float pixels = app.fontSize * factor * scale;
    std::error_code ec;
    // The file is looked up first because the library asserts on a font file it cannot open. The
    // error_code form keeps a failed lookup from throwing.
    if (!file.empty() && fs::exists(fs::status(file, ec))) {
      if (ImFont* font = atlas->AddFontFromFileTTF(WideToUtf8(file).c_str(), pixels)) return font;
    }
    return nullptr;
  };
  auto fallback = [&](float factor) {
    ImFontConfig config;
    // Without a size here the built-in font would come out at its default of 13 pixels, whatever
    // the scale.
    config.SizePixels = app.fontSize * factor * scale;
    return atlas->AddFontDefault(&config);
  };
  // Each size the interface draws at is baked once; a missing bold file
  // gives the regular face at that size.
  app.regularFont = load(regularFile, 1.0f);
  // Remembered now, because after the fallback the pointer no longer tells whether the regular
  // file loaded.
  const bool regularLoaded = app.regularFont != nullptr;
  if (!regularLoaded) app.regularFont = fallback(1.0f);
  // Tries the bold file, then the regular file at the same size, then the built-in font. Factor 1
  // reuses the regular font already in the atlas instead of baking it twice.
  auto bold = [&](float factor) {
    if (ImFont* font = load(boldFile, factor)) return font;
    if (factor == 1.0f) return app.regularFont;
    if (regularLoaded) {
      if (ImFont* font = load(regularFile, factor)) return font;
    }
    return fallback(factor);
  };
  app.boldFont = bold(1.0f);
  app.boldSizes.clear();
  // 1.15 is for headings, 1.2 for the Play button and 1.9 for the title.
  for (float factor : {1.15f, 1.2f, 1.9f}) app.boldSizes.emplace_back(factor, bold(factor));
}

}  // namespace zt::launcher
