#pragma once
#include <windows.h>

#include <memory>
#include <type_traits>

namespace varnok::win32 {

// Owners of the fonts and icons the windows make for themselves: each is
// released when its owner ends or takes another one. A stock font handed
// out in place of a made one may be given to an owner too: releasing a
// stock object does nothing.
struct FontRelease {
    void operator()(HFONT font) const { DeleteObject(font); }
};
struct IconRelease {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontRelease>;
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconRelease>;

}  // namespace varnok::win32
