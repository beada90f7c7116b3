#pragma once
#include <cstdint>

#include "frontend/Version.h"

// What every window of the program shows alike, whichever toolkit draws it:
// the texts of fmMain, its size at 96 DPI and its colours. Texts are UTF-8.
namespace varnok::frontend {

inline constexpr const char* kCaption = "Загрузка параметров расходомера";
// FormCreate appends it to the caption.
inline constexpr const char* kVersionSuffix = " (вер." VARNOK_VERSION ")";
inline constexpr const char* kLoadCaption = "ВЫПОЛНИТЬ ЗАГРУЗКУ";
// The title of the confirmation question (the system's English one).
inline constexpr const char* kConfirmTitle = "Confirm";

// The client area, and the button panel that spans its top; the status line
// takes the rest.
inline constexpr int kClientWidth = 491;
inline constexpr int kClientHeight = 94;
inline constexpr int kButtonPanelHeight = 41;

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The status line's two colours and the load button's caption.
inline constexpr Rgb kNavy{0, 0, 128};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kPurple{128, 0, 128};

}  // namespace varnok::frontend
