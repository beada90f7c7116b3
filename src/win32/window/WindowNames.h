#pragma once

// Window classes and control identifiers of the main window. The test driver
// finds the window's parts by them. Its texts, size and colours are the
// front ends' own (frontend/MainWindowLook.h).
namespace varnok::win32 {

inline constexpr const wchar_t* kMainWindowClass = L"TfmMain";
inline constexpr const wchar_t* kPanelClass = L"TPanel";

inline constexpr int kIdButtonPanel = 100;  // pnBtn
inline constexpr int kIdLoadButton = 101;   // btnLoad
inline constexpr int kIdStatusLine = 102;   // pnMess

}  // namespace varnok::win32
