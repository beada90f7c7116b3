"""What the program shows, read through the desktop accessibility interface
(AT-SPI), as a screen reader reads it: the status line's text, whether the
load button takes clicks, and the open dialogs with their titles, texts and
buttons.

The program answers accessibility requests from its one user-interface
thread, so while it scans the ports or talks to the meter it answers
nothing; a reading then gives None and the caller polls again.
"""
from dataclasses import dataclass, field

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402
from program_texts import MAIN_CAPTION, TEXTS  # noqa: E402

LOAD_CAPTION = TEXTS["kLoadCaption"]
DIALOG_ROLES = (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)


@dataclass
class Box:
    """An open dialog: file dialog, question or error box."""
    role: str
    title: str
    extents: tuple
    texts: list = field(default_factory=list)
    buttons: dict = field(default_factory=dict)  # caption -> centre on screen
    focused_text: str = None  # role name of the focused widget
    focused_value: str = None  # the text in the focused widget, if it holds text
    focused_selection: str = None  # the part of it that is selected


@dataclass
class View:
    status: str
    load_enabled: bool
    main_extents: tuple
    boxes: list

    def box(self, title):
        for b in self.boxes:
            if b.title == title:
                return b
        return None


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def centre(acc):
    x, y, w, h = extents(acc)
    return x + w // 2, y + h // 2


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def walk(acc, depth=0, limit=6):
    yield acc
    if depth < limit:
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                yield from walk(child, depth + 1, limit)


class ProgramView:
    def __init__(self, app_name):
        self.app_name = app_name
        # Short calls: a busy program must not hold the polling up for long.
        pyatspi.setTimeout(700, 15000)

    def _application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == self.app_name:
                return app
        return None

    def read(self):
        """The program's current face, or None while it does not answer."""
        try:
            app = self._application()
            if app is None:
                return None
            app.clearCache()
            return self._read_app(app)
        except GLib.Error:
            return None

    def _read_app(self, app):
        main = None
        boxes = []
        for i in range(app.childCount):
            top = app.getChildAtIndex(i)
            if top is None or not showing(top):
                continue
            if top.name == MAIN_CAPTION:
                main = top
            elif top.getRole() in DIALOG_ROLES:
                boxes.append(self._read_box(top))
        if main is None:
            return None
        status = None
        enabled = None
        for acc in walk(main):
            role = acc.getRole()
            if role == pyatspi.ROLE_LABEL:
                status = acc.name
            elif role == pyatspi.ROLE_PUSH_BUTTON and acc.name == LOAD_CAPTION:
                enabled = acc.getState().contains(pyatspi.STATE_ENABLED)
        return View(status, enabled, extents(main), boxes)

    def _read_box(self, top):
        box = Box(top.getRoleName(), top.name, extents(top))
        for acc in walk(top):
            if acc is top or not showing(acc):
                continue
            role = acc.getRole()
            if role == pyatspi.ROLE_LABEL:
                box.texts.append(acc.name)
            elif role == pyatspi.ROLE_PUSH_BUTTON:
                box.buttons[acc.name] = centre(acc)
            if acc.getState().contains(pyatspi.STATE_FOCUSED) and role != pyatspi.ROLE_PANEL:
                box.focused_text = acc.getRoleName()
                read_text(acc, box)
        return box


def read_text(acc, box):
    """The text of a focused text field and its selected part."""
    try:
        text = acc.queryText()
    except NotImplementedError:
        return
    box.focused_value = text.getText(0, -1)
    box.focused_selection = ""
    if text.getNSelections() > 0:
        start, end = text.getSelection(0)
        box.focused_selection = box.focused_value[start:end]
