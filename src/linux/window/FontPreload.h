#pragma once
#include <thread>

namespace varnok::qt {

// Reads the machine's fonts on a helper thread while the application and
// the window are being made, so that the window's first text does not wait
// for them. The first paint of any text needs Qt's font database, and
// filling it (fontconfig's configuration, then the list of every installed
// font) costs several milliseconds, more than the rest of the window.
//
//   FontPreload fonts;            // before the application: fontconfig starts
//   QApplication app(argc, argv);
//   fonts.FillFontDatabase();     // Qt's font list, on the helper thread
//   ...
//   fonts.Wait();                 // before the application ends
//
// Both steps only load what the main thread would otherwise load itself on
// first use; the main thread simply waits for them when it gets there first.
class FontPreload {
public:
    FontPreload();
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Call once the application exists.
    void FillFontDatabase();

    // Waits until the helper threads are done.
    void Wait();

private:
    std::thread fontconfig_;
    std::thread fontDatabase_;
};

}  // namespace varnok::qt
