// The end-to-end run's helper inside the Wine prefix.
//   win32_test_helper record FILE ARGUMENT   appends ARGUMENT and a line break to FILE: registered
//                                            as the handler of https links, it records what the
//                                            system was asked to open
//   win32_test_helper dialog TITLE FILE      writes the top-level window titled TITLE and each of
//                                            its controls to FILE, one a line:
//                                            "<class>\t<left> <top> <right> <bottom>\t<text>"
//                                            (nothing when there is no such window)
//   win32_test_helper ARGUMENT               appends ARGUMENT to the file that the variable
//                                            TAVREL_RECORD_FILE names: a program started with
//                                            one argument

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/system/wide_text.h"

namespace {

using tavrel::system::narrow;

std::string describe(HWND window) {
  wchar_t class_name[256] = {};
  GetClassNameW(window, class_name, 256);
  RECT rect{};
  GetWindowRect(window, &rect);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  std::string line = narrow(class_name) + "\t" + std::to_string(rect.left) + " " +
                     std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
                     std::to_string(rect.bottom) + "\t";
  // Line breaks in a control's text are kept visible as \n.
  for (char c : narrow(text)) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  return line;
}

BOOL CALLBACK add_child(HWND child, LPARAM lines) {
  reinterpret_cast<std::vector<std::string>*>(lines)->push_back(describe(child));
  return TRUE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return 2;
  if (count == 2) {
    wchar_t file[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TAVREL_RECORD_FILE", file, MAX_PATH) == 0) return 2;
    std::ofstream(file, std::ios::app | std::ios::binary) << narrow(arguments[1]) << "\n";
    return 0;
  }
  if (count < 4) return 2;
  const std::wstring mode = arguments[1];
  if (mode == L"record") {
    std::ofstream(arguments[2], std::ios::app | std::ios::binary) << narrow(arguments[3]) << "\n";
    return 0;
  }
  if (mode == L"dialog") {
    std::vector<std::string> lines;
    if (HWND window = FindWindowW(nullptr, arguments[2])) {
      lines.push_back(describe(window));
      EnumChildWindows(window, &add_child, reinterpret_cast<LPARAM>(&lines));
    }
    std::ofstream out(arguments[3], std::ios::trunc);
    for (const std::string& line : lines)
      out << line << "\n";
    return 0;
  }
  return 2;
}
