#include "linux/window/FontPreload.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

namespace varnok::qt {

FontPreload::~FontPreload() { Wait(); }

void FontPreload::Start() {
    if (fonts_.joinable()) return;
    // fontconfig's set-up (its configuration files and font caches) is safe
    // from any thread; when Qt asks for it meanwhile, fontconfig makes it
    // once for both. Qt's font database is guarded by its own lock: a main
    // thread that needs a font meanwhile waits for the list to be complete.
    fonts_ = std::thread([] {
        FcInit();
        QFontDatabase::families();
    });
}

void FontPreload::Wait() {
    if (fonts_.joinable()) fonts_.join();
}

}  // namespace varnok::qt
