#pragma once
// The runtime's system dialogs that host modules open. The text-entry
// dialog returns at once; its callback runs later, on a thread of the
// runtime, with whether the entry was accepted and the text.
#include <cstdint>
#include <functional>
#include <string>

namespace rex::kernel::xam {

using TextEntryCallback = std::function<void(bool accepted, std::string text)>;

struct TextEntryRequest {
  std::string title;
  std::string description;
  std::string default_text;
  uint32_t max_length = 0;
};

void ShowTextEntryDialog(std::string title, std::string description, std::string default_text, uint32_t max_length,
                         TextEntryCallback callback);

// What shows the dialog: without one, the entry is cancelled (the callback
// runs on a thread of its own with false). Tests answer in its place.
using TextEntryHandler = std::function<void(const TextEntryRequest& request, TextEntryCallback callback)>;
void SetTextEntryHandler(TextEntryHandler handler);

}  // namespace rex::kernel::xam
