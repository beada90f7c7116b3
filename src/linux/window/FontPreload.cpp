#include "linux/window/FontPreload.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

namespace varnok::qt {

// fontconfig's set-up (reading its configuration files and font caches) is
// safe from any thread and needs no application; when Qt asks for it while
// it is under way, fontconfig makes the set-up once for both.
FontPreload::FontPreload() : fontconfig_([] { FcInit(); }) {}

FontPreload::~FontPreload() { Wait(); }

void FontPreload::FillFontDatabase() {
    if (fontDatabase_.joinable()) return;
    // Qt's font database is guarded by its own lock: a main thread that
    // needs a font meanwhile waits for the list to be complete.
    fontDatabase_ = std::thread([this] {
        if (fontconfig_.joinable()) fontconfig_.join();
        QFontDatabase::families();
    });
}

void FontPreload::Wait() {
    if (fontDatabase_.joinable()) fontDatabase_.join();
    if (fontconfig_.joinable()) fontconfig_.join();
}

}  // namespace varnok::qt
