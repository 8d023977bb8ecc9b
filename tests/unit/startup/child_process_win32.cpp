// Windows cannot fork a process: the body runs in the test's own process instead, with the
// standard error handle, which the start-up writes its reports to, taken by a file for the time
// of the call. The body must return rather than end the process.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"

namespace tavrel::startup::testing {

ChildResult run_in_child(const std::function<int()>& body, ChildStderr standard_error) {
  namespace fs = std::filesystem;
  const fs::path file =
      fs::temp_directory_path() / ("stderr-" + std::to_string(GetCurrentProcessId()) + ".txt");
  HANDLE captured = nullptr;
  if (standard_error == ChildStderr::Captured) {
    captured = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (captured == INVALID_HANDLE_VALUE) std::abort();
  }
  HANDLE original = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, captured);
  ChildResult result;
  result.exit_status = body();
  SetStdHandle(STD_ERROR_HANDLE, original);
  if (captured != nullptr) {
    CloseHandle(captured);
    std::ifstream in(file, std::ios::binary);
    result.standard_error.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    fs::remove(file);
  }
  return result;
}

}  // namespace tavrel::startup::testing
