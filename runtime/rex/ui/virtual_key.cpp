#include "runtime/rex/ui/virtual_key.h"

#include <array>
#include <cctype>

namespace rex::ui {
namespace {

struct Named {
  uint32_t code;
  const char* name;
};

// Codes with a name of their own; letters, digits, the number pad's digits
// and the function keys are made by rule below.
constexpr Named kNamed[] = {
    {0x08, "Backspace"}, {0x09, "Tab"},         {0x0C, "Clear"},      {0x0D, "Return"},
    {0x10, "Shift"},     {0x11, "Control"},     {0x12, "Alt"},        {0x13, "Pause"},
    {0x14, "CapsLock"},  {0x1B, "Escape"},      {0x20, "Space"},      {0x21, "PageUp"},
    {0x22, "PageDown"},  {0x23, "End"},         {0x24, "Home"},       {0x25, "Left"},
    {0x26, "Up"},        {0x27, "Right"},       {0x28, "Down"},       {0x2C, "PrintScreen"},
    {0x2D, "Insert"},    {0x2E, "Delete"},      {0x5B, "LWin"},       {0x5C, "RWin"},
    {0x5D, "Menu"},      {0x6A, "Multiply"},    {0x6B, "Add"},        {0x6C, "Separator"},
    {0x6D, "Subtract"},  {0x6E, "Decimal"},     {0x6F, "Divide"},     {0x90, "NumLock"},
    {0x91, "ScrollLock"}, {0xA0, "LShift"},     {0xA1, "RShift"},     {0xA2, "LControl"},
    {0xA3, "RControl"},  {0xA4, "LAlt"},        {0xA5, "RAlt"},       {0xBA, "Semicolon"},
    {0xBB, "Equals"},    {0xBC, "Comma"},       {0xBD, "Minus"},      {0xBE, "Period"},
    {0xBF, "Slash"},     {0xC0, "Grave"},       {0xDB, "LeftBracket"}, {0xDC, "Backslash"},
    {0xDD, "RightBracket"}, {0xDE, "Apostrophe"},
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::string VirtualKeyToString(uint32_t code) {
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, char(code));
  if (code >= 0x60 && code <= 0x69) return "Numpad" + std::to_string(code - 0x60);
  if (code >= 0x70 && code <= 0x87) return "F" + std::to_string(code - 0x70 + 1);
  for (const Named& n : kNamed) {
    if (n.code == code) return n.name;
  }
  return {};
}

uint32_t StringToVirtualKey(std::string_view name) {
  if (name.empty()) return 0;
  // Names made by rule are found by trying the codes that have them.
  for (uint32_t code = 1; code < 0x100; ++code) {
    std::string n = VirtualKeyToString(code);
    if (!n.empty() && SameName(n, name)) return code;
  }
  return 0;
}

}  // namespace rex::ui
