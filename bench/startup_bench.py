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

With --content it measures instead the launcher's peak RSS with the demo's full content on show:
the demo's feeds and thumbnails (scripts/demo_site) served by the dev server on 127.0.0.1, the
packaged launcher (scripts/package, trusting that server's CA) started against it with the update
server refused, and, once the feeds and thumbnails are in, the first news article opened with a
click (xdotool). VmHWM is read after the article has been on show for a moment; each start says
whether the click changed the window (the article covers it). Goal: at most 100 MB.

Given a second build (e.g. of an earlier commit), both launchers are started in the same rounds,
each program taking each place in the order in turn, and each is reported against the same floor.

Usage: bench/startup_bench.py [--content] [BUILD_DIR [OTHER_BUILD_DIR]]   (default build/release;
       builds nothing)
Environment: RUNS (default 7; 3 with --content).
"""
import os
import queue
import re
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
# Feeds and thumbnails come from this machine within a moment; the article is laid out at once.
CONTENT_SETTLE_S = 2.5
ARTICLE_SETTLE_S = 1.5
# The first news item's row, in window pixels: the news panel's left edge plus a margin, its first
# row's middle (the panel starts under the title bar).
FIRST_NEWS_XY = (654 + 100, 72 + 16 + 54 + 33)
OFFLINE = "https://127.0.0.1:9/offline"
ENDPOINTS = ("UPDATER_URL", "NEWS_URL", "REPORT_URL", "LAUNCHER_INFO", "ASSINATURA_URL", "DESTAQUES_URL",
             "PARCEIROS_URL", "YOUTUBE_URL", "ONLINE_URL", "METRICA_URL")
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


def one_start(command, env, after_first_frame=None):
    """Starts `command`, waits for its first frame, then runs after_first_frame(pid) if given;
    returns its marks (ns), its peak RSS and what after_first_frame returned."""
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
        extra = after_first_frame(process.pid) if after_first_frame else None
        return marks, peak_rss_kib(process.pid), extra
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def ms(ns):
    return ns / 1e6


def window_shot(window, display):
    """The window's pixels as a PPM image, or None."""
    shot = subprocess.run(["import", "-display", display, "-window", window, "ppm:-"], capture_output=True)
    return shot.stdout if shot.returncode == 0 and shot.stdout else None


def open_first_article(display):
    """Waits for the content, clicks the first news item and waits for the article; True when the
    click changed the window."""
    env = dict(os.environ, DISPLAY=display)
    time.sleep(CONTENT_SETTLE_S)
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Veyra 2$"], env=env,
                           capture_output=True, text=True).stdout.split()
    if not found:
        return False
    window = found[0]
    before = window_shot(window, display)
    x, y = FIRST_NEWS_XY
    subprocess.run(["xdotool", "mousemove", "--sync", "--window", window, str(x), str(y), "click", "1"], env=env,
                   check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(ARTICLE_SETTLE_S)
    after = window_shot(window, display)
    return before is not None and after is not None and before != after


def wait_for_file(path, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return True
        time.sleep(0.05)
    return False


def content_run(build, runs):
    """The peak RSS with the demo's full content (feeds, thumbnails, an open article)."""
    devserver = os.path.join(build, "tools", "devserver", "veyra2-devserver")
    if not os.access(devserver, os.X_OK):
        fail(f"no {devserver}: build the release preset first (cmake --build --preset release)")
    for tool in ("xdotool", "import"):
        if shutil.which(tool) is None:
            fail(f"no {tool} (Debian: apt-get install xdotool imagemagick)")
    work = tempfile.mkdtemp(prefix="veyra2_content_")
    server = None
    xvfb = None
    try:
        site, client, package = (os.path.join(work, name) for name in ("site", "client", "package"))
        os.makedirs(site)
        port_file = os.path.join(work, "port")
        log = open(os.path.join(work, "devserver.log"), "w+")
        server = subprocess.Popen([devserver, "--site", site, "--port", "0", "--port-file", port_file, "--state",
                                   os.path.join(work, "state")], stdout=log, stderr=subprocess.STDOUT)
        if not wait_for_file(port_file, 20):
            fail("the dev server did not start")
        url = "https://127.0.0.1:" + open(port_file).read().strip()
        log.seek(0)
        ca = re.search(r"; CA (.+)$", log.read(), re.M)
        if not ca:
            fail("the dev server named no CA file")
        subprocess.run([os.path.join(REPO, "scripts", "demo_site"), site, os.path.join(work, "release-client"), url],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run([os.path.join(REPO, "scripts", "package"), build, package, "--extra-ca", ca.group(1).strip()],
                       check=True, stdout=subprocess.DEVNULL)
        launcher = os.path.join(package, "Veyra 2.exe")

        xvfb, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, VEYRA2_TRACE="-", MERIDAX_CLIENT_ROOT=client)
        for name in ENDPOINTS:
            env["MERIDAX_" + name] = OFFLINE
        # The content feeds and their thumbnails from the dev server; the update server refuses, so
        # no download runs beside them.
        for name, path in (("NEWS_URL", "/noticias.php"), ("DESTAQUES_URL", "/destaques"),
                           ("PARCEIROS_URL", "/parceiros-live"), ("YOUTUBE_URL", "/youtube"),
                           ("ONLINE_URL", "/status")):
            env["MERIDAX_" + name] = url + path
        peaks = []
        for round_number in range(runs):
            os.makedirs(client, exist_ok=True)
            _, peak, opened = one_start([launcher], env, after_first_frame=lambda pid: open_first_article(display))
            print(f"start {round_number + 1}: peak RSS {peak / 1024:.1f} MB, article "
                  f"{'opened' if opened else 'NOT seen to open'}", flush=True)
            if peak is not None:
                peaks.append(peak)
        if peaks:
            print(f"RESULT content_peak_rss_mb {statistics.median(peaks) / 1024:.1f} (median of {len(peaks)}; "
                  f"goal <= 100)")
    finally:
        for process in (server, xvfb):
            if process is not None:
                process.terminate()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


def startup_run(builds, runs):
    """The start of each build's launcher against the floor, alternating within each round."""
    launchers = [os.path.join(build, "src", "veyra2-launcher") for build in builds]
    floor = os.path.join(builds[0], "bench", "startup_floor")
    for program in launchers + [floor]:
        if not os.access(program, os.X_OK):
            fail(f"no {program}: build the release preset first (cmake --build --preset release)")
    if shutil.which("Xvfb") is None:
        fail("no Xvfb (Debian: apt-get install xvfb)")
    names = ["launcher"] if len(builds) == 1 else [f"launcher {build}" for build in builds]

    server, display = start_xvfb()
    client = tempfile.mkdtemp(prefix="veyra2_startup_")
    try:
        env = dict(os.environ, DISPLAY=display)
        launcher_env = dict(env, VEYRA2_TRACE="-", MERIDAX_CLIENT_ROOT=client)
        # Offline: nothing listens on port 9 of this machine, so every request is refused at once.
        for name in ENDPOINTS:
            launcher_env["MERIDAX_" + name] = OFFLINE

        # One start of each first, not counted: the page cache and the server warm up.
        one_start([floor], env)
        for launcher in launchers:
            one_start([launcher], launcher_env)

        floor_ms = []
        totals = [[] for _ in launchers]
        ratios = [[] for _ in launchers]
        peaks = [[] for _ in launchers]
        phases = [{name: [] for name, _, _ in PHASES} for _ in launchers]
        programs = ["floor"] + list(range(len(launchers)))
        for round_number in range(runs):
            # Each program takes each place in the order in turn.
            shift = round_number % len(programs)
            for which in programs[shift:] + programs[:shift]:
                if which == "floor":
                    marks, _, _ = one_start([floor], env)
                    floor_ms.append(ms(marks["first-frame"] - marks["exec"]))
                    continue
                marks, peak, _ = one_start([launchers[which]], launcher_env)
                totals[which].append(ms(marks["first-frame"] - marks["exec"]))
                for name, begin, end in PHASES:
                    if begin in marks and end in marks:
                        phases[which][name].append(ms(marks[end] - marks[begin]))
                if peak is not None:
                    peaks[which].append(peak)
            line = []
            for i, name in enumerate(names):
                ratios[i].append(totals[i][-1] / floor_ms[-1])
                line.append(f"{name} {totals[i][-1]:.1f} ms (ratio {ratios[i][-1]:.2f})")
            print(f"round {round_number + 1}: floor {floor_ms[-1]:.1f} ms, " + ", ".join(line), flush=True)

        for i, name in enumerate(names):
            print(f"{name} phases, medians of {runs} starts:")
            for phase, _, _ in PHASES:
                if phases[i][phase]:
                    print(f"  {phase:<12} {statistics.median(phases[i][phase]):8.1f} ms")
            if peaks[i]:
                print(f"{name} peak RSS at its first frame: {statistics.median(peaks[i]) / 1024:.1f} MB (median)")
            print(f"exec to first frame: {name} {statistics.median(totals[i]):.1f} ms, "
                  f"floor {statistics.median(floor_ms):.1f} ms")
            label = "" if len(builds) == 1 else f" {builds[i]}"
            print(f"RESULT startup_ratio{label} {statistics.median(ratios[i]):.2f} (goal <= 1.15)")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(client, ignore_errors=True)


def main():
    args = sys.argv[1:]
    content = "--content" in args
    args = [a for a in args if a != "--content"]
    builds = [os.path.abspath(a) for a in args] or [os.path.join(REPO, "build", "release")]
    if content:
        if len(builds) != 1:
            fail("--content measures one build")
        content_run(builds[0], int(os.environ.get("RUNS", "3")))
        return
    startup_run(builds, int(os.environ.get("RUNS", "7")))


if __name__ == "__main__":
    main()
