#pragma once
// The few operating-system services that the portable code needs: random bytes, threads with a
// given stack reservation and name, the standard streams, file queries and the current folder.
// One implementation per system (system_posix.cpp, system_win32.cpp), chosen when building, so
// that no other portable file makes a system call of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::system {

// A system error code: errno on POSIX systems, the thread's last-error value on Windows. Zero
// means success.
using ErrorCode = int;

// "<the system's description of code> (os error <code>)".
std::string describe_error(ErrorCode code);

// Fills `bytes` from the system's cryptographic random source.
ErrorCode fill_random(std::span<unsigned char> bytes);

// A thread started by start_thread, until join_thread has waited for it.
struct ThreadHandle {
  std::uintptr_t value = 0;
};
using ThreadEntry = void (*)(void* argument);

// Starts `entry(argument)` on a new thread whose stack reservation is exactly `stack_reservation`
// bytes, whatever default the process or the environment sets for new threads.
ErrorCode start_thread(ThreadHandle& handle, std::size_t stack_reservation, ThreadEntry entry,
                       void* argument);
// Waits without time-out until the thread has ended, then releases its handle.
ErrorCode join_thread(ThreadHandle handle);

// Names the calling thread, as debuggers and crash reports show it.
void set_current_thread_name(const char* name);
// The calling thread's name; nothing when it has none (or the system keeps none).
std::optional<std::string> current_thread_name();
bool is_main_thread();
// The stack reservation of the calling thread in bytes, as the system reports it.
std::size_t current_thread_stack_reservation();

// Makes sure that writing to a standard stream that the process was started without cannot reach
// a file the program opens later.
void ensure_standard_streams();
// Writes `text` to the standard error stream in one call; with no such stream it is dropped.
void write_standard_error(std::string_view text);
void flush_standard_output();

enum class FileKind { Directory, Other };
// What `path` names, links followed; an error when it cannot be looked at (it does not exist).
ErrorCode query_file(const std::string& path, FileKind& kind);

// Renames `from` to `to` unless `to` already exists.
ErrorCode rename_no_replace(const std::string& from, const std::string& to);
// Whether `code` says that a name was already taken.
bool is_name_taken(ErrorCode code);

// The process's current folder.
ErrorCode current_directory(std::string& folder);

}  // namespace tavrel::system
