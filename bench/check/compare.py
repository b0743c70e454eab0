#!/usr/bin/python3
"""`qelvo --check` against the same run as a small Python script with `requests`
(reference_check.py), side by side against one qelvo-sim, the two alternating, each run on an
account of its own in the same state. Per pair it takes three figures and prints their ratios
(program / script) with the median over all pairs:

  cpu    user + system time from wait4: the process with every child it waited for
  memory the process tree's peak, the sum of its processes' resident sizes sampled every 2 ms
         (the proportional sizes, which share a library's pages among the processes mapping it,
         are printed beside it)
  first  from the fork to the simulator's receipt of the first request

    compare.py BUILD_DIR [PAIRS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.sysconf("SC_PAGE_SIZE")
GOALS = {"cpu": 0.10, "memory": 0.80, "first": 0.10}


class RequestClock:
    """Reads the simulator's request record through a FIFO: the time each request arrived."""

    def __init__(self, fifo):
        self.times = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(fifo,), daemon=True)
        self.thread.start()

    def _read(self, fifo):
        with open(fifo, "rb") as f:
            for _ in f:
                now = time.monotonic_ns()
                with self.lock:
                    self.times.append(now)

    def first_after(self, t0):
        with self.lock:
            return next((t for t in self.times if t >= t0), None)


def tree_memory(root, known):
    """Resident and proportional bytes of `root` and its descendants; `known` maps every pid
    seen so far to whether it belongs to the tree (a pid is looked at once)."""
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in known:
            continue
        pid = int(name)
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        known[pid] = pid == root or known.get(ppid, False)
    rss = pss = 0
    for pid, mine in known.items():
        if not mine:
            continue
        try:
            with open(f"/proc/{pid}/statm") as f:
                rss += int(f.read().split()[1]) * PAGE
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1]) * 1024
                        break
        except (OSError, ValueError, IndexError):
            pass
    return rss, pss


def measure(argv, clock, env):
    known = {}
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    known[proc.pid] = True
    peak_rss = peak_pss = 0
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        rss, pss = tree_memory(proc.pid, known)
        peak_rss, peak_pss = max(peak_rss, rss), max(peak_pss, pss)
        time.sleep(0.002)
    err = proc.stderr.read().decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"compare: {argv[0]} ended with {code}: {err}")
    first = clock.first_after(t0)
    if first is None:
        sys.exit(f"compare: {argv[0]} made no request")
    return {"cpu": usage.ru_utime + usage.ru_stime, "memory": peak_rss, "pss": peak_pss,
            "first": (first - t0) / 1e9}


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp()
    fifo = os.path.join(work, "requests")
    os.mkfifo(fifo)
    clock = RequestClock(fifo)
    # Every `qelvo --check` records itself in the user's history: the runs here go into a home
    # of the benchmark's own, never the real user's.
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    sim = subprocess.Popen([f"{build}/bin/qelvo-sim", "--scenario", "all-false=28", "--lifetime",
                            "900", "--record", fifo], stdout=subprocess.PIPE)
    try:
        port = int(sim.stdout.readline())
        base = f"http://127.0.0.1:{port}"
        rows = []
        for i in range(pairs):
            figures = {}
            # Alternate which goes first, so that neither always meets a warmer machine.
            order = ("qelvo", "script") if i % 2 == 0 else ("script", "qelvo")
            for who in order:
                cookie = os.path.join(work, f"cookie-{who}-{i}")
                with open(os.open(cookie, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
                    f.write(f"session=bench-{who}-{i}\n")
                argv = ([f"{build}/bin/qelvo", "--check", "--cookie-file", cookie, "--service",
                         base] if who == "qelvo" else
                        ["/usr/bin/python3", os.path.join(HERE, "reference_check.py"), base,
                         cookie])
                figures[who] = measure(argv, clock, env)
            rows.append(figures)
            q, s = figures["qelvo"], figures["script"]
            print(f"pair {i + 1}: cpu {q['cpu'] * 1000:.1f} / {s['cpu'] * 1000:.1f} ms, "
                  f"memory {q['memory'] / 2**20:.1f} / {s['memory'] / 2**20:.1f} MiB "
                  f"(proportional {q['pss'] / 2**20:.1f} / {s['pss'] / 2**20:.1f}), "
                  f"first request {q['first'] * 1000:.1f} / {s['first'] * 1000:.1f} ms")
        print(f"ratios program / script, median of {pairs} pairs:")
        for key in ("cpu", "memory", "pss", "first"):
            ratio = statistics.median(r["qelvo"][key] / r["script"][key] for r in rows)
            goal = GOALS.get(key)
            verdict = "" if goal is None else (f" (goal <= {goal:.2f}: "
                                               f"{'met' if ratio <= goal else 'not met'})")
            print(f"  {key:7s}{ratio:.3f}{verdict}")
    finally:
        sim.terminate()
        sim.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
