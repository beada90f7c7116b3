"""A private X desktop for one run: Xvfb on a free display and openbox.
Wine needs no session or accessibility bus; the test driver reads the
program through Win32 calls instead."""
import os
import shutil
import subprocess

from processes import SkipTest, note, read_first_line, wait_until

SCREEN = (1024, 768)


def require_tools():
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import", "wine"):
        if shutil.which(tool) is None:
            raise SkipTest(f"{tool} is not installed")


def start_desktop(processes):
    """Starts Xvfb and openbox in the process group; returns the environment
    with DISPLAY set."""
    require_tools()
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DISPLAY", "WAYLAND", "XDG_", "DBUS_", "LC_", "LANG"))}
    # Wine's own captions (the file dialog's, the error box's OK) follow the
    # locale; the tests expect the English ones.
    env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    read_end, write_end = os.pipe()
    processes.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                    env, pass_fds=(write_end,))
    os.close(write_end)
    env["DISPLAY"] = ":" + read_first_line(read_end, processes, "xvfb", "display number from Xvfb")
    note(f"X display {env['DISPLAY']}")

    def answers():
        processes.check_alive("xvfb")
        return subprocess.run(["xprop", "-root", "-len", "0"], env=env,
                              capture_output=True).returncode == 0

    wait_until(answers, 15, "the X server to answer")
    processes.start("openbox", ["openbox"], env)

    def manager_ready():
        processes.check_alive("openbox")
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                             capture_output=True, text=True).stdout
        return "window id" in out

    wait_until(manager_ready, 15, "openbox")
    return env
