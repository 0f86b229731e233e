#pragma once
// UTF-8 helpers shared by the readers and the launcher: validation, and file
// names as UTF-8 text for messages.
#include <filesystem>
#include <string>
#include <string_view>

namespace zt::formats {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of one code point (up to U+10FFFF, surrogates
// included as their own three-byte form).
void AppendUtf8(std::string& out, char32_t code_point);

// ASCII letters lower-cased, every other byte as it is: how package and
// content-list paths are compared.
std::string AsciiLower(std::string_view text);
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// The path as UTF-8 text.
std::string PathToUtf8(const std::filesystem::path& path);

// The last component of a path as UTF-8 text: the form file names take in
// messages.
std::string FileNameUtf8(const std::filesystem::path& path);

}  // namespace zt::formats
