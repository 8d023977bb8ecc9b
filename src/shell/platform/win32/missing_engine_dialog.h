#pragma once
// The task dialog shown when the system web engine is missing, before the start-up fails.

namespace tavrel::shell::win32 {

inline constexpr wchar_t kRuntimeDownloadAddress[] =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Blocks until the user dismisses the dialog (OK, Escape or the close box). The link opens in the
// default browser and the dialog stays. A dialog that cannot be shown is passed over.
void show_missing_engine_dialog();

// Ends the dialog as OK does, from any thread: at once when it is shown, as soon as it appears
// when it is about to be shown, and a later call of show_missing_engine_dialog() shows nothing.
void dismiss_missing_engine_dialog();

}  // namespace tavrel::shell::win32
