#pragma once
// Native Windows menus for the menu family: menu bars through SetMenu, context menus through
// TrackPopupMenuEx, built from the model and kept in step with it. Main thread only.
//
// A context menu is modal, as Windows menus are: popup returns once it is dismissed, after the
// chosen item (if any) has been reported.
//
// The window procedure of a window that holds a bar calls handle_menu_command on WM_COMMAND and
// menu_window_destroyed on WM_DESTROY; the message loop calls translate_menu_accelerator.

#include <windows.h>

#include <memory>
#include <string>

#include "shell/families/menu_toolkit.h"

namespace tavrel::shell {
class ShellContext;
}

namespace tavrel::shell::win32 {

std::shared_ptr<MenuToolkit> make_menu_toolkit(ShellContext& shell);

// Acts on a WM_COMMAND that an item of the window's menu bar sent; false when the command is
// none of the menus' own (a control's notification, which names the control in `lparam`, or an
// id that no item of the window's bar has).
bool handle_menu_command(HWND window, WPARAM wparam, LPARAM lparam);
// Called by the message loop for each message before it is dispatched: a key that is the
// shortcut of an enabled item of the bar of the message's window (or of the window holding it)
// runs the item, and answers true. Predefined editing items only show their shortcuts, which the
// web view handles itself.
bool translate_menu_accelerator(MSG& message);
// The window is being destroyed: its bar is taken off it and freed, before the system would
// destroy the menu under the toolkit's records.
void menu_window_destroyed(HWND window);

// The text an item shows: ampersands doubled, so that they show as themselves rather than mark a
// mnemonic, then a tab and the accelerator, which Windows aligns in a column of its own.
std::wstring menu_item_text(const MenuNode& node);

}  // namespace tavrel::shell::win32
