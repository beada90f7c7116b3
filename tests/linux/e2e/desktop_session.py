"""A private desktop for one run: Xvfb, a session bus, the accessibility bus
with accessibility switched on the way a screen reader does it, and openbox.

Every socket lives in the run's own folder under /tmp, which the serial
sandbox shares, so the program inside it reaches the X server and both buses.
"""
import os
import shutil
import subprocess

from processes import SkipTest, note, read_first_line, wait_until

A11Y_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SCREEN = "1024x768x24"


def require_tools():
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "import", "dbus-daemon"):
        if shutil.which(tool) is None:
            raise SkipTest(f"{tool} is not installed")
    if not os.access(A11Y_LAUNCHER, os.X_OK):
        raise SkipTest(f"{A11Y_LAUNCHER} is missing (package at-spi2-core)")


class DesktopSession:
    def __init__(self, processes, workdir):
        self.processes = processes
        self.workdir = workdir
        self.env = None

    def start(self):
        require_tools()
        runtime = os.path.join(self.workdir, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "QT_", "AT_SPI", "XDG_", "WAYLAND", "DISPLAY"))}
        # Everything the desktop and the program keep (Qt's file dialog keeps
        # its history among the settings) stays in the run's folder.
        env.update({
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.workdir, "config"),
            "XDG_CACHE_HOME": os.path.join(self.workdir, "cache"),
            "XDG_DATA_HOME": os.path.join(self.workdir, "data"),
            # Keeps the accessibility launcher from starting a dconf service.
            "GSETTINGS_BACKEND": "memory",
        })
        env["DISPLAY"] = self._start_x(env)
        env["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus(env)
        self.env = env
        self._start_accessibility_bus()
        self._start_window_manager()
        return env

    def _start_x(self, env):
        # Xvfb picks a free display and writes its number to the pipe, so
        # runs in parallel never meet. Without -noreset the server resets
        # whenever its last client leaves, and refuses connections meanwhile.
        read_end, write_end = os.pipe()
        self.processes.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                      "-nolisten", "tcp", "-noreset"], env, pass_fds=(write_end,))
        os.close(write_end)
        display = ":" + read_first_line(read_end, self.processes, "xvfb",
                                        "the X server's display number")
        note(f"X display {display}")

        def answers():
            self.processes.check_alive("xvfb")
            return subprocess.run(["xprop", "-display", display, "-root", "-len", "0"], env=env,
                                  capture_output=True).returncode == 0

        wait_until(answers, 15, f"the X server on {display} to answer")
        return display

    def _start_session_bus(self, env):
        read_end, write_end = os.pipe()
        socket = os.path.join(self.workdir, "session-bus")
        self.processes.start("session-bus", [
            "dbus-daemon", "--session", "--nofork", "--nosyslog",
            f"--address=unix:path={socket}", f"--print-address={write_end}"], env,
            pass_fds=(write_end,))
        os.close(write_end)
        return read_first_line(read_end, self.processes, "session-bus", "the session bus address")

    def _start_accessibility_bus(self):
        self.processes.start("a11y-bus", [A11Y_LAUNCHER, "--launch-immediately"], self.env)
        from gi.repository import Gio, GLib
        bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

        def launcher_ready():
            self.processes.check_alive("a11y-bus")
            reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner",
                                  GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                  Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]

        wait_until(launcher_ready, 15, "the accessibility bus launcher")
        # What a screen reader does when it starts: tell the desktop that
        # accessibility is wanted. Toolkits that start later connect to the
        # accessibility bus because of it.
        enable = GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True)))
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      enable, None, Gio.DBusCallFlags.NONE, 5000, None)
        bus.close_sync(None)

    def _start_window_manager(self):
        self.processes.start("openbox", ["openbox"], self.env)

        def manager_ready():
            self.processes.check_alive("openbox")
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True).stdout
            return "window id" in out

        wait_until(manager_ready, 15, "openbox")

    def check_alive(self):
        """Fails clearly when a piece of the desktop has gone away."""
        self.processes.check_alive("xvfb", "session-bus", "a11y-bus", "openbox")
