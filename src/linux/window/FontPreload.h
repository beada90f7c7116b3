#pragma once
#include <thread>

namespace varnok::qt {

// Reads the machine's fonts on a helper thread while the window is on its
// way to the screen, so that the window's first text does not wait for
// them. The first paint of any text needs Qt's font database, and filling
// it (fontconfig's configuration, then the list of every installed font)
// costs several milliseconds, more than the rest of the window.
//
// Nothing before the window is mapped needs the fonts, so the helper starts
// once the window has been shown: it then runs while the main thread makes
// the window's parts, meets the accessibility bridge and waits for the
// window system to expose the window, and it takes no processor time from
// the main thread before the window is on the screen (on a busy machine a
// helper started earlier slows the start itself: measured with the start-up
// benchmark, 10 to 30 ms later on the screen at a load average of 4.5 on
// 2 cores).
//
//   QApplication app(argc, argv);
//   FontPreload fonts;
//   window.show();
//   fonts.Start();                // fontconfig and Qt's font list, on the helper thread
//   ...
//   fonts.Wait();                 // before the application ends
//
// It only loads what the main thread would otherwise load itself on first
// use; the main thread simply waits for it when it gets there first.
class FontPreload {
public:
    FontPreload() = default;
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Call once the application exists.
    void Start();

    // Waits until the helper thread is done.
    void Wait();

private:
    std::thread fonts_;
};

}  // namespace varnok::qt
