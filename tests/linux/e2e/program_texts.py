"""The program's own texts and version, read from the one place each is
defined: the C++ headers of the core and of the front ends, and the
project's version in CMakeLists.txt. The end-to-end tests of both editions
check the windows against them.
TEXTS maps the constants' names to the texts: TEXTS["kTextWait"] is
"Подождите, пожалуйста..."."""
import os
import re

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
SOURCES = ("src/device/Discovery.h", "src/loading/LoadTexts.h", "src/frontend/MainWindowLook.h")

_VERSION = re.compile(r"project\(\s*VarnokLoader\s+VERSION\s+([0-9.]+)")
_CONSTANT = re.compile(
    r'inline constexpr const char\* (k\w+) =\s*((?:(?:"(?:[^"\\]|\\.)*"|VARNOK_VERSION)\s*)+);')
_PIECE = re.compile(r'"((?:[^"\\]|\\.)*)"|VARNOK_VERSION')
_ESCAPES = {"n": "\n", "r": "\r", '"': '"', "\\": "\\"}


def _read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def _unescape(text):
    return re.sub(r"\\(.)", lambda m: _ESCAPES[m.group(1)], text)


VERSION = _VERSION.search(_read("CMakeLists.txt")).group(1)


def _constants():
    found = {}
    for relative in SOURCES:
        for name, body in _CONSTANT.findall(_read(relative)):
            found[name] = "".join(VERSION if piece.group(0) == "VARNOK_VERSION"
                                  else _unescape(piece.group(1))
                                  for piece in _PIECE.finditer(body))
    return found


TEXTS = _constants()

# The texts the scenarios of both editions look for most.
WAIT = TEXTS["kTextWait"]
CONNECTED = TEXTS["kTextConnected"]
NOT_CONNECTED = TEXTS["kTextNotConnected"]
DONE = TEXTS["kTextDone"]
TABLE_FILE_CORRUPT = TEXTS["kTextTableFileCorrupt"]
TABLE_NOT_LOADED = TEXTS["kTextTableNotLoaded"]
SHRINK_BY_10 = TEXTS["kTextScaleShrink"] + "10" + TEXTS["kTextScaleTail"]

# The main window's caption once FormCreate has appended the version.
MAIN_CAPTION = TEXTS["kCaption"] + TEXTS["kVersionSuffix"]
