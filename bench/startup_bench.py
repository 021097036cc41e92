#!/usr/bin/env python3
"""The launcher's start-up against its floor, in the same run, alternating.

From exec to the first complete frame on screen, for the release launcher (offline: every address
refuses at once) and for bench/startup_floor (a bare SDL2 window of the same size, filled once),
under an Xvfb of this script's own. Both print "startup first-frame <steady clock ns>" on standard
error (the launcher through VEYRA2_TRACE=-); the steady clock is CLOCK_MONOTONIC, the clock this
script reads just before each exec. The launcher's other trace lines give its phases:

  libraries      exec until its entry point runs (loading the program and its libraries)
  display        connecting to the display and opening the window
  art layers     the shield, the social icons and the background art's two layers
  play button    the play button's animation frames
  first frame    the fonts and the first composition, until the frame is handed to the display

Prints each phase's median over the runs, the peak RSS (VmHWM) of the launcher at its first frame,
both totals' medians and the ratio (median of the per-round ratios; goal at most 1.15).

Usage: bench/startup_bench.py [BUILD_DIR]      (default build/release; builds nothing)
Environment: RUNS (default 7).
"""
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
WAIT_S = 60
PHASES = [
    ("libraries", "exec", "start"),
    ("display", "start", "display"),
    ("art layers", "display", "art-layers"),
    ("play button", "art-layers", "play-button"),
    ("first frame", "play-button", "first-frame"),
]


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        piece = os.read(read_end, 16)
        if not piece:
            break
        number += piece
    os.close(read_end)
    if not number.strip():
        server.kill()
        fail("Xvfb did not start")
    return server, ":" + number.decode().strip()


def peak_rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def one_start(command, env):
    """Starts `command`, waits for its first frame; returns its marks (ns) and its peak RSS."""
    lines = queue.Queue()
    exec_ns = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def read():
        for line in process.stderr:
            lines.put(line)
        lines.put(None)

    threading.Thread(target=read, daemon=True).start()
    marks = {"exec": exec_ns}
    deadline = time.monotonic() + WAIT_S
    try:
        while "first-frame" not in marks:
            left = deadline - time.monotonic()
            if left <= 0:
                fail(f"{command[0]}: no first frame within {WAIT_S} s")
            try:
                line = lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                fail(f"{command[0]} ended before its first frame (exit {process.wait()})")
            words = line.split()
            if len(words) >= 3 and words[0] == "startup":
                marks[words[1]] = int(words[2])
        return marks, peak_rss_kib(process.pid)
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def ms(ns):
    return ns / 1e6


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build", "release"))
    launcher = os.path.join(build, "src", "veyra2-launcher")
    floor = os.path.join(build, "bench", "startup_floor")
    for program in (launcher, floor):
        if not os.access(program, os.X_OK):
            fail(f"no {program}: build the release preset first (cmake --build --preset release)")
    if shutil.which("Xvfb") is None:
        fail("no Xvfb (Debian: apt-get install xvfb)")
    runs = int(os.environ.get("RUNS", "7"))

    server, display = start_xvfb()
    client = tempfile.mkdtemp(prefix="veyra2_startup_")
    try:
        env = dict(os.environ, DISPLAY=display)
        launcher_env = dict(env, VEYRA2_TRACE="-", MERIDAX_CLIENT_ROOT=client)
        # Offline: nothing listens on port 9 of this machine, so every request is refused at once.
        for name in ("UPDATER_URL", "NEWS_URL", "REPORT_URL", "LAUNCHER_INFO", "ASSINATURA_URL", "DESTAQUES_URL",
                     "PARCEIROS_URL", "YOUTUBE_URL", "ONLINE_URL", "METRICA_URL"):
            launcher_env["MERIDAX_" + name] = "https://127.0.0.1:9/offline"

        # One start of each first, not counted: the page cache and the server warm up.
        one_start([floor], env)
        one_start([launcher], launcher_env)

        floor_ms, launcher_ms, ratios, peaks = [], [], [], []
        phases = {name: [] for name, _, _ in PHASES}
        for round_number in range(runs):
            order = ["floor", "launcher"] if round_number % 2 == 0 else ["launcher", "floor"]
            for which in order:
                if which == "floor":
                    marks, _ = one_start([floor], env)
                    floor_ms.append(ms(marks["first-frame"] - marks["exec"]))
                else:
                    marks, peak = one_start([launcher], launcher_env)
                    launcher_ms.append(ms(marks["first-frame"] - marks["exec"]))
                    for name, begin, end in PHASES:
                        if begin in marks and end in marks:
                            phases[name].append(ms(marks[end] - marks[begin]))
                    if peak is not None:
                        peaks.append(peak)
            ratios.append(launcher_ms[-1] / floor_ms[-1])
            print(f"round {round_number + 1}: launcher {launcher_ms[-1]:.1f} ms, floor {floor_ms[-1]:.1f} ms, "
                  f"ratio {ratios[-1]:.2f}", flush=True)

        print(f"launcher phases, medians of {runs} starts:")
        for name, _, _ in PHASES:
            if phases[name]:
                print(f"  {name:<12} {statistics.median(phases[name]):8.1f} ms")
        if peaks:
            print(f"launcher peak RSS at its first frame: {statistics.median(peaks) / 1024:.1f} MB (median)")
        print(f"exec to first frame: launcher {statistics.median(launcher_ms):.1f} ms, "
              f"floor {statistics.median(floor_ms):.1f} ms")
        print(f"RESULT startup_ratio {statistics.median(ratios):.2f} (goal <= 1.15)")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(client, ignore_errors=True)


if __name__ == "__main__":
    main()
