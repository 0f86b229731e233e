// The process entry of a program built on the application template.
#include <string>
#include <vector>

#include "runtime/rex/app.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

namespace {
// With a length of -1 the count includes the terminating null: "abc" gives n = 4 and a string of
// 3. A failed call (0) and an empty text (1) both give an empty string.
std::string ToUtf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ToUtf8(argv[i]));
  // The array and its strings are one block, freed once each argument has been copied.
  LocalFree(argv);
  return rex::RunApp(args, rex::GetAppCreator());
}
#else
int main(int argc, char** argv) {
  // With argc at 0 the range is empty instead of starting past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return rex::RunApp(args, rex::GetAppCreator());
}
#endif
