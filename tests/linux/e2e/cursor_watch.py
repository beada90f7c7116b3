"""The cursor that the X server shows, followed through the XFIXES
extension's cursor-change events: what the person at the screen sees at the
pointer, and when.

Each change is kept with the X server's own time stamp, in seconds of the
system's monotonic clock (the server stamps its events from that clock, in
milliseconds that wrap at 2^32), so that it can be set beside the simulated
meter's log without the delays of this test's own scheduling.
"""
import ctypes
import select
import threading
import time

XFIXES_DISPLAY_CURSOR_NOTIFY_MASK = 1
XFIXES_CURSOR_NOTIFY = 1  # offset from the extension's first event


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class XFixesCursorNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("subtype", ctypes.c_int),
                ("cursor_serial", ctypes.c_ulong), ("timestamp", ctypes.c_ulong),
                ("cursor_name", ctypes.c_ulong)]


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def _libraries():
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesSelectCursorInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    return x11, xfixes


class CursorChanges:
    """Follows the displayed cursor from the moment it is made until
    stop(). `changes` holds (monotonic seconds, picture) per change, the
    picture being (width, height, hot spot, pixels)."""

    def __init__(self, display):
        self.x11, self.xfixes = _libraries()
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open X display {display}")
        base, error = ctypes.c_int(), ctypes.c_int()
        if not self.xfixes.XFixesQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(error)):
            raise RuntimeError("the X server has no XFIXES extension")
        self.event_type = base.value + XFIXES_CURSOR_NOTIFY
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        self.xfixes.XFixesQueryVersion(self.dpy, ctypes.byref(major), ctypes.byref(minor))
        self.changes = [(time.monotonic(), self._picture())]
        self.clock_offsets = []  # server time minus this process's, per event
        self.xfixes.XFixesSelectCursorInput(self.dpy, self.x11.XDefaultRootWindow(self.dpy),
                                            XFIXES_DISPLAY_CURSOR_NOTIFY_MASK)
        self.x11.XFlush(self.dpy)
        self._stop = False
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._follow, daemon=True)
        self._thread.start()

    def _picture(self):
        p = self.xfixes.XFixesGetCursorImage(self.dpy)
        if not p:
            return None
        img = p.contents
        pixels = tuple(img.pixels[i] & 0xFFFFFFFF for i in range(img.width * img.height))
        result = (img.width, img.height, (img.xhot, img.yhot), pixels)
        self.x11.XFree(p)
        return result

    def _server_seconds(self, stamp_ms):
        """The server's 32-bit millisecond stamp as monotonic seconds: the
        nearest value to now that has those low 32 bits."""
        now_ms = int(time.monotonic() * 1000)
        wrap = 1 << 32
        candidate = now_ms - ((now_ms - stamp_ms) % wrap)
        if now_ms - candidate > wrap // 2:
            candidate += wrap
        return candidate / 1000.0

    def _follow(self):
        fd = self.x11.XConnectionNumber(self.dpy)
        event = XEvent()
        while not self._stop:
            if not self.x11.XPending(self.dpy):
                select.select([fd], [], [], 0.05)
                continue
            self.x11.XNextEvent(self.dpy, ctypes.byref(event))
            received = time.monotonic()
            if event.type != self.event_type:
                continue
            notify = ctypes.cast(ctypes.byref(event),
                                 ctypes.POINTER(XFixesCursorNotifyEvent)).contents
            at = self._server_seconds(notify.timestamp)
            picture = self._picture()
            with self._lock:
                self.clock_offsets.append(at - received)
                self.changes.append((at, picture))

    def snapshot(self):
        with self._lock:
            return list(self.changes)

    def shown_at(self, moment):
        """The picture on the screen at MOMENT (monotonic seconds)."""
        shown = None
        for at, picture in self.snapshot():
            if at > moment:
                break
            shown = picture
        return shown

    def stop(self):
        self._stop = True
        self._thread.join(5)
        self.x11.XCloseDisplay(self.dpy)
