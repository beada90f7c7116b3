"""The X server's current cursor picture, read with the XFIXES extension:
what the person at the screen sees at the pointer."""
import ctypes
import ctypes.util


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class XCursor:
    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xfixes = ctypes.CDLL("libXfixes.so.3")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int)]
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open X display {display}")
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        self.xfixes.XFixesQueryVersion(self.dpy, ctypes.byref(major), ctypes.byref(minor))

    def picture(self):
        """(width, height, hot spot, pixels, name) of the cursor shown now."""
        p = self.xfixes.XFixesGetCursorImage(self.dpy)
        if not p:
            return None
        img = p.contents
        count = img.width * img.height
        pixels = tuple(img.pixels[i] & 0xFFFFFFFF for i in range(count))
        result = (img.width, img.height, (img.xhot, img.yhot), pixels,
                  img.name.decode("latin-1") if img.name else "")
        self.x11.XFree(p)
        return result

    def close(self):
        self.x11.XCloseDisplay(self.dpy)
