"""Inside a guest of vm_run.py: requests to the far end on the host, through
the request files in $VM_CTL (the same as FarEnd.cpp makes for the tests in
C++; far_end.py describes the requests)."""
import os
import time


def ask_far_end(request, limit=20):
    """Sends REQUEST and waits for its answer; RuntimeError when it does not
    come within LIMIT seconds or is not "ok"."""
    ctl = os.environ["VM_CTL"]
    n = 1
    while os.path.exists(os.path.join(ctl, f"req-{n}")):
        n += 1
    with open(os.path.join(ctl, f"req-{n}.tmp"), "w") as f:
        f.write(request + "\n")
    os.rename(os.path.join(ctl, f"req-{n}.tmp"), os.path.join(ctl, f"req-{n}"))
    ack = os.path.join(ctl, f"ack-{n}")
    deadline = time.monotonic() + limit
    while not os.path.exists(ack):
        if time.monotonic() > deadline:
            raise RuntimeError(f"the far end did not answer {request}")
        time.sleep(0.01)
    with open(ack) as f:
        answer = f.read().strip()
    if not answer.startswith("ok "):
        raise RuntimeError(f"far end: {request}: {answer}")
    return answer[3:]
