#include <windows.h>
// After windows.h, which the others need.
#include <bcrypt.h>
#include <winternl.h>

#include <cstdio>
#include <memory>

#include "base/system/system.h"
#include "base/system/wide_text.h"

namespace tavrel::system {

namespace {

// Set while the C runtime starts, which happens on the process's main thread.
const DWORD main_thread_id = GetCurrentThreadId();

struct ThreadStart {
  ThreadEntry entry;
  void* argument;
};

DWORD WINAPI run_thread(LPVOID start_record) {
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(start_record));
  start->entry(start->argument);
  return 0;
}

// SetThreadDescription and GetThreadDescription, as documented: Windows 10 1607 has them only
// for run-time linking, and the system headers at hand do not declare them.
using SetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <typename Call>
Call kernel_function(const char* name) {
  for (const wchar_t* module_name : {L"kernel32.dll", L"kernelbase.dll"}) {
    HMODULE module = GetModuleHandleW(module_name);
    if (module == nullptr) continue;
    if (FARPROC found = GetProcAddress(module, name)) {
      // The documented signature of the function looked up by name.
      return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
    }
  }
  return nullptr;
}

// FormatMessageW ends its texts with a line break.
std::wstring_view trim_end(std::wstring_view text) {
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string describe_error(ErrorCode code) {
  wchar_t buffer[2048];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, buffer,
                                      static_cast<DWORD>(std::size(buffer)), nullptr);
  std::string text;
  if (length == 0) {
    text = "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(GetLastError()) + ")";
  } else {
    text = narrow(trim_end(std::wstring_view(buffer, length)));
  }
  return text + " (os error " + std::to_string(code) + ")";
}

ErrorCode fill_random(std::span<unsigned char> bytes) {
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status >= 0) return 0;
  return static_cast<ErrorCode>(RtlNtStatusToDosError(status));
}

ErrorCode start_thread(ThreadHandle& handle, std::size_t stack_reservation, ThreadEntry entry,
                       void* argument) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument});
  HANDLE thread = CreateThread(nullptr, stack_reservation, &run_thread, start.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return static_cast<ErrorCode>(GetLastError());
  static_cast<void>(start.release());  // the thread owns it now
  handle.value = reinterpret_cast<std::uintptr_t>(thread);
  return 0;
}

ErrorCode join_thread(ThreadHandle handle) {
  HANDLE thread = reinterpret_cast<HANDLE>(handle.value);
  if (WaitForSingleObject(thread, INFINITE) == WAIT_FAILED) {
    return static_cast<ErrorCode>(GetLastError());
  }
  CloseHandle(thread);
  return 0;
}

void set_current_thread_name(const char* name) {
  static const auto set = kernel_function<SetThreadDescriptionCall>("SetThreadDescription");
  if (set != nullptr) set(GetCurrentThread(), widen(name).c_str());
}

std::optional<std::string> current_thread_name() {
  static const auto get = kernel_function<GetThreadDescriptionCall>("GetThreadDescription");
  if (get == nullptr) return std::nullopt;
  PWSTR description = nullptr;
  if (FAILED(get(GetCurrentThread(), &description)) || description == nullptr) {
    return std::nullopt;
  }
  std::string name = narrow(description);
  LocalFree(description);
  if (name.empty()) return std::nullopt;
  return name;
}

bool is_main_thread() {
  return GetCurrentThreadId() == main_thread_id;
}

std::size_t current_thread_stack_reservation() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
}

void ensure_standard_streams() {
  // Handles are not reused like POSIX descriptors: a missing standard handle stays missing, and
  // write_standard_error drops what is written to it.
}

void write_standard_error(std::string_view text) {
  // The C runtime's stderr is not set up for a program of the graphical subsystem, even when the
  // caller redirected the handle; the handle itself is.
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void flush_standard_output() {
  std::fflush(stdout);
}

ErrorCode query_file(const std::string& path, FileKind& kind) {
  // Opening the file follows links, as a query of the attributes alone does not; backup
  // semantics allows a directory to be opened.
  HANDLE file =
      CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<ErrorCode>(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = GetFileInformationByHandle(file, &info);
  const DWORD error = got ? 0 : GetLastError();
  CloseHandle(file);
  if (!got) return static_cast<ErrorCode>(error);
  kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory
                                                                 : FileKind::Other;
  return 0;
}

ErrorCode rename_no_replace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
  if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), 0)) return 0;
  return static_cast<ErrorCode>(GetLastError());
}

bool is_name_taken(ErrorCode code) {
  return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

ErrorCode current_directory(std::string& folder) {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return static_cast<ErrorCode>(GetLastError());
  std::wstring buffer(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, buffer.data());
  if (length == 0) return static_cast<ErrorCode>(GetLastError());
  buffer.resize(length);
  folder = narrow(buffer);
  return 0;
}

}  // namespace tavrel::system
