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
  // The keyboard's pad reads look up every binding's keys: the names made
  // by rule are read back by the same rules, without building a name.
  if (name.size() == 1) {
    const int c = std::toupper(static_cast<unsigned char>(name[0]));
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return uint32_t(c);
    return 0;
  }
  // A number as the rules write it: no sign, no leading zero.
  auto number = [](std::string_view digits) -> int {
    if (digits.empty() || digits.size() > 2 || (digits[0] == '0' && digits.size() > 1)) return -1;
    int n = 0;
    for (char d : digits) {
      if (d < '0' || d > '9') return -1;
      n = n * 10 + (d - '0');
    }
    return n;
  };
  if (name.size() > 6 && SameName(name.substr(0, 6), "Numpad")) {
    const int n = number(name.substr(6));
    return n >= 0 && n <= 9 ? 0x60 + uint32_t(n) : 0;
  }
  if (name.size() > 1 && std::toupper(static_cast<unsigned char>(name[0])) == 'F') {
    const int n = number(name.substr(1));
    if (n >= 1 && n <= 24) return 0x70 + uint32_t(n - 1);
  }
  for (const Named& n : kNamed) {
    if (SameName(n.name, name)) return n.code;
  }
  return 0;
}

}  // namespace rex::ui
