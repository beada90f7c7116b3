#pragma once
#include <thread>

namespace varnok::qt {

// Connects to the session bus on a helper thread from the program's first
// moment, while the application and the window are being made.
//
// Qt's accessibility bridge connects to the session bus from the main
// thread the first time a widget tells of a change (the button's caption,
// before the window is shown), and the main thread waits for it. Without a
// desktop session that connection starts with dbus-launch looking the bus
// up on the display (or starting one): tens of milliseconds, which an empty
// window spends only after it is on the screen. Begun here, the connection
// is made, or nearly, when the bridge asks for it; the bridge then takes the
// same connection. Where no session bus can be reached it fails as fast as
// it would have on the main thread, and the window is readable by screen
// readers exactly as before.
//
//   SessionBusStart bus;          // before the application
//   QApplication app(argc, argv);
//   ...
//   bus.Wait();                   // before the application ends
class SessionBusStart {
public:
    SessionBusStart();
    ~SessionBusStart();
    SessionBusStart(const SessionBusStart&) = delete;
    SessionBusStart& operator=(const SessionBusStart&) = delete;

    // Waits until the helper thread is done.
    void Wait();

private:
    std::thread connect_;
};

}  // namespace varnok::qt
