#include "shell/platform/win32/engine_check.h"

#include <windows.h>

#include <string_view>

namespace tavrel::shell::win32 {

namespace {

constexpr wchar_t kClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

bool registered_version(HKEY root, REGSAM view) {
  wchar_t version[64] = {};
  DWORD size = sizeof version;
  if (RegGetValueW(root, kClientKey, L"pv", RRF_RT_REG_SZ | view, nullptr, version, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::wstring_view text(version);
  return !text.empty() && text != L"0.0.0.0";
}

}  // namespace

bool runtime_registered() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (REGSAM view : {RRF_SUBKEY_WOW6432KEY, RRF_SUBKEY_WOW6464KEY}) {
      if (registered_version(root, view)) return true;
    }
  }
  return false;
}

}  // namespace tavrel::shell::win32
