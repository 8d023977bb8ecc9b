#include "shell/platform/win32/missing_engine_dialog.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace tavrel::shell::win32 {

namespace {

std::wstring dialog_text() {
  const std::wstring address = kRuntimeDownloadAddress;
  return L"Could not find the WebView2 Runtime.\n\n"
         L"Make sure it is installed or download it from <a href=\"" +
         address + L"\">" + address +
         L"</a>\n\n"
         L"You may have it installed on another user account, but it is not available for this "
         L"one.\n";
}

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    // The link's target, handed to the default handler; the dialog stays open.
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void show_missing_engine_dialog() {
  const std::wstring text = dialog_text();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = &on_dialog_event;
  // A failure to show it changes nothing: the start-up fails the same way afterwards.
  static_cast<void>(TaskDialogIndirect(&config, nullptr, nullptr, nullptr));
}

}  // namespace tavrel::shell::win32
