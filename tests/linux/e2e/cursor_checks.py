"""Checks on the cursor the user saw, as (monotonic seconds, picture) changes
(picture: anything comparable; None or an empty one for no cursor), set beside
the simulated meter's timeline.

Bounds are loose where only a busy machine could stretch them: the hourglass
must be on the screen soon after the program begins to talk to the meter
(it sets it before the first byte, so only the display's clock grain and the
machine's load can put it later), and the arrow must not come back before
the meter's final word, which the program cannot have read before it was
sent (no load can make that happen).
"""
from processes import TestFailure

# How long after the first byte to the meter the hourglass may still be
# missing from the screen. A cursor change that waits for the end of the
# port work shows up at least 0.3 s late (the meter's delayed answer).
BUSY_WITHIN_S = 0.1
# The X server stamps its events from a coarse clock.
CLOCK_GRAIN_S = 0.01


def shown_at(changes, moment):
    shown = None
    for at, picture in changes:
        if at > moment:
            break
        shown = picture
    return shown


def describe(changes, idle, since):
    return ", ".join(f"{at - since:+.3f} s {'arrow' if p == idle else 'other'}"
                     for at, p in changes)


def expect_busy_while(changes, idle, first_byte, busy_until, what):
    """The cursor is something other than the arrow IDLE from shortly after
    FIRST_BYTE until BUSY_UNTIL (both monotonic seconds)."""
    start = first_byte + BUSY_WITHIN_S
    shown = shown_at(changes, start)
    if shown == idle or not shown:
        raise TestFailure(
            f"{what}: {BUSY_WITHIN_S:g} s after the first byte to the meter the screen still "
            f"showed {'the arrow' if shown == idle else 'no cursor'}; cursor changes relative "
            f"to that byte: {describe(changes, idle, first_byte)}")
    end = busy_until - CLOCK_GRAIN_S
    arrow_back = [at for at, p in changes if start < at < end and (p == idle or not p)]
    if arrow_back:
        raise TestFailure(
            f"{what}: the arrow came back {arrow_back[0] - first_byte:.3f} s after the first "
            f"byte, before the program could have its answer ({end - first_byte:.3f} s); "
            f"cursor changes: {describe(changes, idle, first_byte)}")


def expect_idle_after(changes, idle, moment, what):
    """Once MOMENT is past, the arrow is back (the last change shown)."""
    later = [p for at, p in changes if at >= moment - CLOCK_GRAIN_S]
    if not later or later[-1] != idle:
        raise TestFailure(f"{what}: the arrow did not come back after the work; cursor changes: "
                          f"{describe(changes, idle, moment)}")
