// Starts a program with its output going to a file, waits until that
// output holds a given text, then closes the program's windows as their
// close button does (WM_CLOSE) and waits for its end. Its exit code is the
// program's; 2 means the text never came, 3 that no window of the program
// was found, 4 that the program did not end after the close (it is then
// ended), 5 a usage or start-up error.
// Usage: close_window <output file> <text> <seconds> <program> [args...]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One argument quoted for CommandLineToArgvW and the C runtime's parser.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::string Narrow(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool FileHolds(const std::wstring& file, const std::string& text) {
  std::ifstream in(file.c_str(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(text) != std::string::npos;
}

struct Search {
  DWORD process;
  int posted;
};

BOOL CALLBACK CloseIfOwned(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && IsWindowVisible(window) && PostMessageW(window, WM_CLOSE, 0, 0)) {
    ++search->posted;
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: close_window <output file> <text> <seconds> <program> [args...]\n");
    return 5;
  }
  const std::wstring output = argv[1];
  const std::string text = Narrow(argv[2]);
  const DWORD limit_ms = DWORD(std::wcstoul(argv[3], nullptr, 10) * 1000);
  std::wstring command;
  for (int i = 4; i < argc; ++i) command += (i > 4 ? L" " : L"") + Quoted(argv[i]);

  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "close_window: cannot write %s (error %lu)\n", Narrow(output).c_str(), GetLastError());
    return 5;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = file;
  startup.hStdError = file;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    std::fprintf(stderr, "close_window: cannot start %s (error %lu)\n", Narrow(argv[4]).c_str(), GetLastError());
    CloseHandle(file);
    return 5;
  }
  CloseHandle(file);
  CloseHandle(child.hThread);

  auto end_child = [&](int code, const char* why) {
    std::fprintf(stderr, "close_window: %s\n", why);
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, 10'000);
    CloseHandle(child.hProcess);
    return code;
  };
  const ULONGLONG start = GetTickCount64();
  while (!FileHolds(output, text)) {
    if (WaitForSingleObject(child.hProcess, 100) == WAIT_OBJECT_0) {
      std::fprintf(stderr, "close_window: the program ended before its output held the text\n");
      CloseHandle(child.hProcess);
      return 2;
    }
    if (GetTickCount64() - start > limit_ms) return end_child(2, "the program's output never held the text");
  }
  // The window may come a little after the text.
  Search search{child.dwProcessId, 0};
  for (int i = 0; i < 50 && search.posted == 0; ++i) {
    EnumWindows(&CloseIfOwned, reinterpret_cast<LPARAM>(&search));
    if (search.posted == 0) Sleep(100);
  }
  if (search.posted == 0) return end_child(3, "the program has no window to close");
  std::fprintf(stderr, "close_window: WM_CLOSE posted to %d window(s)\n", search.posted);
  if (WaitForSingleObject(child.hProcess, limit_ms) != WAIT_OBJECT_0) {
    return end_child(4, "the program did not end after its window's close");
  }
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  return int(code);
}
