// launcher_screenshot_check <file.png>: exit 0 when a screenshot of the
// launcher's window shows its interface and tab bar; otherwise says what is
// missing and exits with 1 (2 when the file cannot be read as PNG).
#include <cstdio>

#include "tests/launcher_ui/screenshot_checks.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: launcher_screenshot_check <file.png>\n");
    return 2;
  }
  zt::testing::PngImage image;
  std::string error;
  if (!zt::testing::ReadPng(argv[1], &image, &error)) {
    std::fprintf(stderr, "launcher_screenshot_check: cannot read %s: %s\n", argv[1], error.c_str());
    return 2;
  }
  const std::string fault = zt::launcher::test::LauncherScreenshotFault(image);
  if (!fault.empty()) {
    std::fprintf(stderr, "launcher_screenshot_check: %s: %s\n", argv[1], fault.c_str());
    return 1;
  }
  std::printf("launcher_screenshot_check: %s shows the window and its tab bar\n", argv[1]);
  return 0;
}
