#pragma once

// Window classes and control identifiers of the main window. The test driver
// finds the window's parts by them.
namespace varnok::win32 {

inline constexpr const wchar_t* kMainWindowClass = L"TfmMain";
inline constexpr const wchar_t* kPanelClass = L"TPanel";
inline constexpr const wchar_t* kCaption = L"Загрузка параметров расходомера";
inline constexpr const wchar_t* kVersionSuffix = L" (вер.2.3)";
inline constexpr const wchar_t* kLoadCaption = L"ВЫПОЛНИТЬ ЗАГРУЗКУ";
inline constexpr const wchar_t* kConfirmTitle = L"Confirm";

inline constexpr int kIdButtonPanel = 100;  // pnBtn
inline constexpr int kIdLoadButton = 101;   // btnLoad
inline constexpr int kIdStatusLine = 102;   // pnMess

}  // namespace varnok::win32
