#include "shell/platform/win32/missing_engine_dialog.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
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

// The dialog's window while it is shown, and whether it is to end as soon as it exists.
std::atomic<HWND> shown_dialog{nullptr};
std::atomic<bool> dismiss_requested{false};

void click_ok(HWND dialog) {
  PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
}

HRESULT CALLBACK on_dialog_event(HWND dialog, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_CREATED) {
    shown_dialog = dialog;
    if (dismiss_requested) click_ok(dialog);
  } else if (notification == TDN_DESTROYED) {
    shown_dialog = nullptr;
  } else if (notification == TDN_HYPERLINK_CLICKED) {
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
  if (!dismiss_requested) static_cast<void>(TaskDialogIndirect(&config, nullptr, nullptr, nullptr));
  shown_dialog = nullptr;
  // A request serves one showing.
  dismiss_requested = false;
}

void dismiss_missing_engine_dialog() {
  dismiss_requested = true;
  if (HWND dialog = shown_dialog) click_ok(dialog);
}

}  // namespace tavrel::shell::win32
