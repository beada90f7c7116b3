#pragma once
#include <windows.h>

#include <string>

#include "device/UserInterface.h"

namespace varnok::win32 {

// The confirmation question: title "Confirm", a question-mark icon, the text,
// and the buttons "&Yes" (default, Enter) and "&No" (Escape), centred on the
// screen. Unlike the stock message box it has a working close button: closing
// it there, by Alt+F4 or by the window menu's Close gives Answer::Closed.
// Text uses "\n\r" (or "\n") between lines. Modal over owner.
Answer AskConfirm(HWND owner, const std::wstring& text);

}  // namespace varnok::win32
