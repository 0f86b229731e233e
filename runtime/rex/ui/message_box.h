#pragma once
// A message box with no owner window: MessageBoxW on Windows; elsewhere the
// desktop's dialog (zenity or kdialog, when a display is there), else the
// text on standard error. Tests answer in its place.
#include <functional>
#include <string>

namespace rex::ui {

enum class MessageBoxIcon { kError, kInformation };
enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxAnswer { kOk, kYes, kNo };

struct MessageBoxRequest {
  std::string caption;  // UTF-8
  std::string text;     // UTF-8; paragraphs joined by "\n\n"
  MessageBoxIcon icon = MessageBoxIcon::kInformation;
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
};

// Shows the box and waits for the answer. Without anyone to ask, OK boxes
// answer kOk and Yes/No boxes kNo.
MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request);

// Tests answer every box; an empty function restores the real one.
using MessageBoxHandler = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace rex::ui
