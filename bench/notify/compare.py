#!/usr/bin/python3
"""What sending to push channels costs, side by side against one qelvo-sim's channel fakes:
0, 1, 3 and 10 channels (the last set with one channel that never answers, which costs its
bound). For each set two commands, each in a private home with that channel list:

  run    a scheduled `qelvo --check --stored-cookie --scheduled` the service refuses, so that
         its notice goes through the desktop (none here) and every channel, one after another
  test   `qelvo --notify test`, every channel at once

and two figures of each, the median of REPEAT runs: the wall time, and the peak resident size
of the program (wait4's ru_maxrss: the largest of the process and the children it waited for).
The "extra" columns are the difference to the same command with no channel.

    compare.py BUILD_DIR [REPEAT]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def start_sim(build):
    sim = subprocess.Popen([os.path.join(build, "bin", "qelvo-sim"), "--lifetime", "900",
                            "--scenario", "code-2001"], stdout=subprocess.PIPE, text=True)
    port = int(sim.stdout.readline())
    sim.stdout.readline()
    return sim, port


def channels(port, count):
    fakes = f"http://127.0.0.1:{port}/push"
    good = [f"wecombot://bench{i}?host={fakes}/wecombot" for i in range(count)]
    if count >= 10:
        good[-1] = f"bark://127.0.0.1:{port}/push/bark/fake-hang"
    return good


def measure(args, env, fresh=None):
    if fresh:
        fresh()
    start = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(proc.pid, 0)
    return time.monotonic() - start, usage.ru_maxrss


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    qelvo = os.path.join(build, "bin", "qelvo")
    sim, port = start_sim(build)
    results = {}
    try:
        for count in (0, 1, 3, 10):
            with tempfile.TemporaryDirectory() as home:
                env = {"HOME": home, "XDG_CONFIG_HOME": home + "/config",
                       "XDG_STATE_HOME": home + "/state", "XDG_RUNTIME_DIR": home,
                       "PATH": "/usr/bin:/bin"}
                cookie = os.path.join(home, "cookie-file")
                with open(cookie, "w") as f:
                    f.write("session=bench\n")
                os.chmod(cookie, 0o600)
                for url in channels(port, count):
                    subprocess.run([qelvo, "--notify", "add", url], env=env, check=True,
                                   stdout=subprocess.DEVNULL)
                # The cookie as --daily keeps it, without a schedule.
                os.makedirs(home + "/config/qelvo", mode=0o700, exist_ok=True)
                with open(home + "/config/qelvo/cookie", "w") as f:
                    f.write("session=bench\n")
                os.chmod(home + "/config/qelvo/cookie", 0o600)
                run = [qelvo, "--check", "--stored-cookie", "--scheduled", "--service",
                       f"http://127.0.0.1:{port}"]
                # Each run the first refusal, so that its notice goes out ("told once").
                def forget():
                    for name in ("history", "channels-sent"):
                        path = os.path.join(home, "state", "qelvo", name)
                        if os.path.exists(path):
                            os.remove(path)
                for name, args in (("run", run), ("test", [qelvo, "--notify", "test"])):
                    figures = [measure(args, env, forget) for _ in range(repeat)]
                    results[(name, count)] = (statistics.median(f[0] for f in figures),
                                              statistics.median(f[1] for f in figures))
    finally:
        sim.terminate()
        sim.wait()

    print(f"{'command':8}{'channels':>10}{'wall s':>10}{'extra s':>10}{'peak KiB':>11}"
          f"{'extra KiB':>11}")
    for (name, count), (wall, peak) in results.items():
        base_wall, base_peak = results[(name, 0)]
        label = f"{count}" + (" (1 hangs)" if count >= 10 else "")
        print(f"{name:8}{label:>10}{wall:10.2f}{wall - base_wall:10.2f}{peak:11d}"
              f"{peak - base_peak:11d}")


if __name__ == "__main__":
    main()
