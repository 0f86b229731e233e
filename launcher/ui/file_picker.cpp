/*
 * Lets the user walk through folders and pick files in a modal popup drawn inside the launcher's
 * own window. Open stores the request and reads the first folder; Draw then runs each frame,
 * changes the folder, filter or selection on clicks, and has List read the folder again where
 * needed. The answer goes out through done_, which is emptied before it is called, so one request
 * is answered at most once.
 */
#include "launcher/ui/file_picker.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include "settings/settings_file.h"

namespace zt::launcher {
namespace fs = std::filesystem;
namespace {

// Changes ASCII letters alone, so the bytes of longer UTF-8 characters stay intact.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Utf8(const fs::path& path) { return settings::PathToUtf8(path); }

}  // namespace

bool FilePicker::Matches(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  const std::string n = Lower(name), p = Lower(pattern);
  // For "*.xex" the last four bytes of the name are compared with ".xex", so "Default.XEX"
  // matches. The length test comes first, since the subtraction would wrap around for a shorter
  // name.
  if (p.rfind("*", 0) == 0) return n.size() >= p.size() - 1 && n.compare(n.size() - (p.size() - 1), p.size() - 1, p, 1) == 0;
  return n == p;
}

void FilePicker::Open(const FileDialogRequest& request, FileDialogDone done, const fs::path& folder) {
  request_ = request;
  done_ = std::move(done);
  folder_ = folder;
  type_ = 0;
  chosen_.clear();
  open_ = true;
  // Makes the next Draw call open the popup, which has to happen inside a frame.
  popupShown_ = false;
  List();
}

void FilePicker::List() {
  folders_.clear();
  files_.clear();
  std::error_code ec;
  // A folder that cannot be read gives empty lists, and an error on the way ends the loop with the
  // entries found so far.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind)) {
      folders_.push_back(it->path());
    } else if (it->is_regular_file(kind)) {
      const std::string pattern = request_.types.empty() ? "*.*" : request_.types[type_].pattern;
      if (Matches(Utf8(it->path().filename()), pattern)) files_.push_back(it->path());
    }
  }
  std::sort(folders_.begin(), folders_.end());
  std::sort(files_.begin(), files_.end());
}

void FilePicker::Finish(std::vector<fs::path> paths) {
  open_ = false;
  ImGui::CloseCurrentPopup();
  // The callback is taken out of the member first, so one that opens another dialog does not have
  // its new done_ wiped afterwards.
  FileDialogDone done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(paths));
}

void FilePicker::Draw() {
  if (!open_) return;
  const std::string id = request_.title + "##picker";
  if (!popupShown_) {
    ImGui::OpenPopup(id.c_str());
    popupShown_ = true;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x * 0.8f, viewport->WorkSize.y * 0.8f));
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                 viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) {
    open_ = false;  // closed by the library (Escape)
    // The popup is gone without a button press, so the request is answered with an empty list.
    if (done_) std::exchange(done_, nullptr)({});
    return;
  }
  ImGui::TextUnformatted(Utf8(folder_).c_str());
  // The parent of a root folder is the root itself, so the comparison stops there.
  if (ImGui::Button("Up") && folder_.has_parent_path() && folder_.parent_path() != folder_) {
    folder_ = folder_.parent_path();
    chosen_.clear();
    List();
  }
  if (!request_.types.empty()) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##types", request_.types[type_].name.c_str())) {
      for (size_t i = 0; i < request_.types.size(); ++i) {
        if (ImGui::Selectable(request_.types[i].name.c_str(), static_cast<int>(i) == type_)) {
          type_ = static_cast<int>(i);
          List();
        }
      }
      ImGui::EndCombo();
    }
  }
  const float footer = ImGui::GetFrameHeightWithSpacing();
  // The clicked folder is noted and entered after the loops, because List clears the vector being
  // walked.
  fs::path enter;
  if (ImGui::BeginChild("entries", ImVec2(0, -footer), true)) {
    for (const fs::path& folder : folders_) {
      const std::string label = Utf8(folder.filename()) + "/";
      if (ImGui::Selectable(label.c_str(), false)) enter = folder;
    }
    for (const fs::path& file : files_) {
      const bool selected = std::find(chosen_.begin(), chosen_.end(), file) != chosen_.end();
      if (ImGui::Selectable(Utf8(file.filename()).c_str(), selected)) {
        // In single mode a click replaces the selection, and a click on the selected file leaves
        // nothing chosen. With several allowed, each click toggles one file.
        if (!request_.several) chosen_.clear();
        if (selected && request_.several) {
          std::erase(chosen_, file);
        } else if (!selected) {
          chosen_.push_back(file);
        }
      }
    }
  }
  ImGui::EndChild();
  if (!enter.empty()) {
    folder_ = enter;
    chosen_.clear();
    List();
  }
  ImGui::BeginDisabled(chosen_.empty());
  const bool confirm = ImGui::Button("Open");
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel");
  if (confirm) {
    Finish(chosen_);
  } else if (cancel) {
    Finish({});
  }
  ImGui::EndPopup();
}

}  // namespace zt::launcher
