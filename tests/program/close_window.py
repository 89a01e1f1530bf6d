#!/usr/bin/env python3
"""Closes the real launcher through a window manager's close button at the
awkward moments of its life, the way a user does.

Each run starts Lumaro.exe from a fixture portable folder under its own Xvfb,
twm (which sends WM_DELETE_WINDOW for the close) and its own Wine prefix,
reaches one moment (start-up, a lookup on a store that never answers, a popup,
dialog or the system's folder picker open, the start-up scan of thousands of
folders, the start-up of a big library), closes the window
and checks: the window is hidden within 0.3 s, the process has ended within
1.5 s, and the last edit made before the close is in lumaro.json.

    close_window.py --build BUILD --portable BUILD/Lumaro [--only NAME] [--repeat N] [--keep]
"""

import argparse
import ctypes
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HIDE_WITHIN_S = 0.3
END_WITHIN_S = 1.5
GIVE_UP_S = 12.0  # a close still unanswered by then counts as ignored
WINDOW_TITLE = "^Lumaro - Game Launcher"
SCREEN = (1600, 1000)  # room for the 1280 x 800 window and twm's frame

# twm: windows placed without asking, and f.delete (WM_DELETE_WINDOW, what a
# close button sends) on Ctrl+Shift+middle click anywhere on a window.
TWM_RC = """RandomPlacement
NoGrabServer
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
Button2 = c|s : window|title|frame : f.delete
"""


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


# --- The desktop: Xvfb and twm ---

class Desktop:
    def __init__(self, workdir):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            fail("Xvfb did not start")
        self.display = ":" + number.strip().decode()
        rc = os.path.join(workdir, "twmrc")
        with open(rc, "w") as f:
            f.write(TWM_RC)
        self.twm = subprocess.Popen(["twm", "-display", self.display, "-f", rc], env=self.env(LC_ALL="C"),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        if self.twm.poll() is not None:
            fail("twm did not start")
        self.input = FakeInput(self.display)

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display)
        env.update(extra)
        return env

    def tool(self, *args):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True).stdout

    def stop(self):
        for p in (self.twm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class FakeInput:
    """Pointer buttons and keys through XTest, so the time a close is sent is known
    to the millisecond (xdotool takes some 0.1 s to start)."""

    def __init__(self, display):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            fail("cannot open the display " + display)
        self.ctrl = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(b"Control_L"))
        self.shift = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(b"Shift_L"))

    def close_click(self):
        """Ctrl+Shift+middle click where the pointer is; returns when the press went out."""
        for key in (self.ctrl, self.shift):
            self.xtst.XTestFakeKeyEvent(self.dpy, key, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 2, 1, 0)
        self.x11.XFlush(self.dpy)
        sent = time.monotonic()
        self.xtst.XTestFakeButtonEvent(self.dpy, 2, 0, 0)
        for key in (self.shift, self.ctrl):
            self.xtst.XTestFakeKeyEvent(self.dpy, key, 0, 0)
        self.x11.XFlush(self.dpy)
        return sent


class Window:
    """The launcher's X window, as the window manager sees it."""

    def __init__(self, desktop, xid):
        self.desktop = desktop
        self.xid = xid
        # The window's unmap and destroy events, with the time each arrived.
        self.gone_at = []
        self.events = subprocess.Popen(["xev", "-id", xid, "-event", "structure"], env=desktop.env(),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        threading.Thread(target=self._read_events, daemon=True).start()

    def _read_events(self):
        for line in self.events.stdout:
            if line.startswith((b"UnmapNotify", b"DestroyNotify")):
                self.gone_at.append(time.monotonic())

    def hidden_since(self, sent):
        later = [t for t in self.gone_at if t >= sent]
        return later[0] if later else None

    def stop_events(self):
        self.events.kill()
        self.events.wait()

    def pixels(self):
        """(width, height, bytes per line, BGRX bytes) of the window's content."""
        data = subprocess.run(["xwd", "-silent", "-id", self.xid], env=self.desktop.env(), capture_output=True).stdout
        if len(data) < 100:
            return None
        head = struct.unpack(">25I", data[:100])
        header_size, width, height, bytes_per_line, colours = head[0], head[4], head[5], head[12], head[19]
        start = header_size + colours * 12
        return width, height, bytes_per_line, data[start:start + bytes_per_line * height]

    def region(self, box):
        """The bytes of box (x0, y0, x1, y1), row after row."""
        shot = self.pixels()
        if not shot:
            return b""
        width, height, line, px = shot
        x0, y0, x1, y1 = box
        return b"".join(px[y * line + x0 * 4:y * line + x1 * 4] for y in range(y0, min(y1, height)))

    def wait_region_change(self, box, before, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.region(box) != before:
                return True
            time.sleep(0.05)
        return False

    def drawn(self):
        """True once the launcher has drawn its first frame (the window is no longer one colour)."""
        row = self.region((0, 23, 1280, 24))  # through the top bar's labels
        return len(set(row[i:i + 3] for i in range(0, len(row), 4))) > 8

    def point(self, x, y):
        self.desktop.tool("xdotool", "mousemove", "--window", self.xid, str(x), str(y))

    def click(self, x, y, button):
        self.point(x, y)
        time.sleep(0.05)
        self.desktop.tool("xdotool", "click", str(button))

    def send_close(self):
        """twm's close (f.delete: WM_DELETE_WINDOW); returns the time it was sent."""
        # Over the footer's left edge, where a click of the launcher's own does nothing.
        self.point(4, 796)
        return self.desktop.input.close_click()


# --- A store that never answers ---

class SilentStore:
    """Accepts connections on 127.0.0.1 and never sends a byte."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.accepted = threading.Event()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)
            self.accepted.set()

    def reset(self):
        for c in self.held:
            c.close()
        self.held = []
        self.accepted.clear()


# --- Fixtures ---

def write_png(path, shot):
    """The BGRX pixels of Window.pixels() as an RGB PNG."""
    width, height, line, px = shot
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        row = px[y * line:y * line + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows += rgb

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


def library_text(fetch_metadata, games):
    config = {
        "autoFetchMetadata": fetch_metadata,
        "checkUpdatesOnStartup": False,
        "showHeroSpotlight": False,
    }
    return json.dumps({"config": config, "games": games, "version": 1}, indent=2)


def game_name(i):
    return "Game %04d" % i


class Fixture:
    """A portable folder: the program files and a games folder of `folders` games."""

    def __init__(self, workdir, portable, name, folders, fetch_metadata, known=0):
        self.root = os.path.join(workdir, name, "Lumaro")
        self.fetch_metadata = fetch_metadata
        self.folders = folders
        shutil.copytree(portable, self.root)
        games = os.path.join(self.root, "Games")
        for i in range(folders):
            game = os.path.join(games, game_name(i), "bin")
            os.makedirs(game)
            open(os.path.join(game, "game%04d.exe" % i), "wb").close()
        # The first `known` games as a library file has them after a scan.
        self.known = [{"id": "game_%04d" % i, "title": game_name(i), "folderRel": game_name(i),
                       "exeRel": "bin/game%04d.exe" % i, "metadataFetched": True} for i in range(known)]

    @property
    def library(self):
        return os.path.join(self.root, "lumaro.json")

    def reset(self):
        """The library as it was before the first run: every start scans the rest."""
        for name in os.listdir(self.root):
            if name.startswith("lumaro.json"):
                os.remove(os.path.join(self.root, name))
        with open(self.library, "w") as f:
            f.write(library_text(self.fetch_metadata, self.known))

    def saved_games(self):
        with open(self.library, encoding="utf-8") as f:
            return json.load(f)["games"]


# --- One run of the program ---

class Run:
    def __init__(self, desktop, wine_run, fixture, env, log_path):
        self.desktop = desktop
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen([wine_run, os.path.join(fixture.root, "Lumaro.exe")], cwd=fixture.root,
                                     env=desktop.env(**env), stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.window = None

    def wait_window(self, timeout=90):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            ids = self.desktop.tool("xdotool", "search", "--onlyvisible", "--name", WINDOW_TITLE).split()
            if ids:
                self.window = Window(self.desktop, ids[0])
                return self.window
            time.sleep(0.02)
        return None

    def wait_drawn(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.window.drawn():
                return True
            time.sleep(0.05)
        return False

    def close_and_measure(self):
        """(seconds until hidden, seconds until ended); None where it did not happen."""
        sent = self.window.send_close()
        ended = None
        while time.monotonic() - sent < GIVE_UP_S:
            if self.proc.poll() is not None:
                ended = time.monotonic() - sent
                break
            time.sleep(0.002)
        time.sleep(0.1)  # the last events are read
        gone = self.window.hidden_since(sent)
        return (None if gone is None else gone - sent), ended

    def kill(self):
        if self.window:
            self.window.stop_events()
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.log.close()


# --- The moments ---
# Each reaches its moment in a started run and returns whether it made an edit
# that must be on disk after the close.

# Where the moments click, in the 1280 x 800 window of a fixture library
# (sidebar and Info Panel shown, no spotlight): the point, the mouse button,
# and the box whose pixels change when the click took. A moment that is not
# reached leaves a screenshot (see --shots) to move these by.
TARGETS = {
    # the Info Panel's "Favorite" of the selected game
    "favorite": ((972, 283), 1, (926, 270, 1020, 296)),
    # a right click on a card of the grid opens its menu beside the pointer
    "card menu": ((345, 470), 3, (345, 470, 560, 620)),
    # the sidebar's "+ Add / Install Game" opens the modal in the middle
    "add game": ((112, 155), 1, (420, 300, 860, 500)),
    # the top bar's "View" drop-down
    "view menu": ((685, 23), 1, (640, 45, 900, 200)),
    # "+ Add Custom Folder" above the grid opens the system's folder picker
    "add custom folder": ((518, 100), 1, None),
}


def click_target(run, name):
    """Clicks a target; False when its box did not change within 10 s."""
    (x, y), button, box = TARGETS[name]
    before = run.window.region(box) if box else None
    run.window.click(x, y, button)
    return box is None or run.window.wait_region_change(box, before, 10)


def edit_then_wait(run):
    """Marks the selected game a favorite (saved at once); waits until the button says so."""
    if not click_target(run, "favorite"):
        raise RuntimeError("the Favorite button did not change")
    return True


def reach_startup(run, index):
    time.sleep(0.04 * index)  # from the moment the window appears into the start-up steps
    return False


def reach_idle_after_edit(run, index):
    if not run.wait_drawn():
        raise RuntimeError("the window was never drawn")
    time.sleep(1.0)  # the start-up scan's cards are in place
    return edit_then_wait(run)


def reach_lookup(run, index, store):
    if not run.wait_drawn():
        raise RuntimeError("the window was never drawn")
    if not store.accepted.wait(60):
        raise RuntimeError("no lookup reached the store")
    time.sleep(0.1 * (index % 4))
    return edit_then_wait(run)


def open_popup(run, index, target):
    if not run.wait_drawn():
        raise RuntimeError("the window was never drawn")
    time.sleep(1.0)  # the start-up scan's cards are in place
    if not click_target(run, target):
        raise RuntimeError("the %s did not open" % target)
    time.sleep(0.05 * (index % 4))
    return False


def reach_folder_dialog(run, index):
    # The picker's message loop then runs the launcher's window too.
    if not run.wait_drawn():
        raise RuntimeError("the window was never drawn")
    time.sleep(1.0)
    click_target(run, "add custom folder")
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if run.desktop.tool("xdotool", "search", "--onlyvisible", "--name", "^Select Custom Installed Games Folder"):
            time.sleep(0.1 * (index % 4))
            return False
        time.sleep(0.05)
    raise RuntimeError("the folder picker did not open")


def reach_big_scan(run, index):
    # Spread over the start-up scan and the folder watch's first listing.
    time.sleep(0.25 * index)
    return False


def reach_big_library(run, index):
    # Spread over the start-up's rescan of the known games and the folder
    # watch's first listing of their 6,000 folders that follows it.
    time.sleep(0.4 * index)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--portable", required=True)
    parser.add_argument("--only", default="")
    parser.add_argument("--repeat", type=int, default=1, help="runs of every moment's table")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--shots", default="", help="where a moment not reached leaves its screenshot "
                        "(default: BUILD/close_window)")
    args = parser.parse_args()

    for tool in ("Xvfb", "twm", "xdotool", "xev", "xwd"):
        if not shutil.which(tool):
            fail(tool + " is missing (scripts/setup.sh installs it)")

    build = os.path.abspath(args.build)
    args.shots = args.shots or os.path.join(build, "close_window")
    wine_run = os.path.join(build, "wine-run.sh")
    prefix = os.path.join(build, "wine", "close-window-prefix")
    workdir = tempfile.mkdtemp(prefix="lumaro-close-")
    desktop = Desktop(workdir)
    store = SilentStore()
    refused = "http://127.0.0.1:9"
    failures = []
    closes = 0
    try:
        env = {"LUMARO_WINEPREFIX": prefix}
        subprocess.run([wine_run, "cmd.exe", "/c", "exit"], env=desktop.env(**env), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)

        few = Fixture(workdir, args.portable, "few", 30, False)
        lookups = Fixture(workdir, args.portable, "lookups", 12, True)
        thousands = Fixture(workdir, args.portable, "thousands", 6000, False)
        big_library = Fixture(workdir, args.portable, "big-library", 6000, False, known=6000)
        silent = "http://127.0.0.1:%d" % store.port
        moments = [
            # name, fixture, service base, closes, how the moment is reached; a
            # moment whose name ends in "scan" must cut the scan short at least once
            ("start-up", few, refused, 12, reach_startup),
            ("idle after an edit", few, refused, 4, reach_idle_after_edit),
            ("lookup on a store that never answers", lookups, silent, 8, lambda r, i: reach_lookup(r, i, store)),
            ("card menu open", few, refused, 5, lambda r, i: open_popup(r, i, "card menu")),
            ("add game dialog open", few, refused, 5, lambda r, i: open_popup(r, i, "add game")),
            ("view menu open", few, refused, 4, lambda r, i: open_popup(r, i, "view menu")),
            ("folder picker open", few, refused, 4, reach_folder_dialog),
            ("start-up of 6,000 new folders: scan", thousands, refused, 14, reach_big_scan),
            ("start-up with 6,000 games", big_library, refused, 10, reach_big_library),
        ]
        log_path = os.path.join(workdir, "program.log")
        for name, fixture, base, count, reach in moments:
            if args.only and args.only != name:
                continue
            cut_short = 0
            for index in list(range(count)) * args.repeat:
                fixture.reset()
                store.reset()
                run = Run(desktop, wine_run, fixture, dict(env, LUMARO_SERVICE_BASE=base), log_path)
                label = "%s #%d" % (name, index)
                try:
                    if not run.wait_window():
                        failures.append(label + ": the window never appeared")
                        continue
                    try:
                        edited = reach(run, index)
                    except RuntimeError as e:
                        failures.append("%s: %s" % (label, e))
                        shot = run.window.pixels()
                        if shot:
                            os.makedirs(args.shots, exist_ok=True)
                            path = os.path.join(args.shots, label.replace(" ", "_").replace("#", "") + ".png")
                            write_png(path, shot)
                            failures.append("%s: the window as it was: %s" % (label, path))
                        continue
                    hidden, ended = run.close_and_measure()
                finally:
                    run.kill()
                closes += 1
                line = "%-45s hidden %s  ended %s" % (
                    label, "never" if hidden is None else "%.3f s" % hidden,
                    "never" if ended is None else "%.3f s" % ended)
                problems = []
                if hidden is None or ended is None:
                    problems.append("the close was ignored")
                else:
                    if hidden > HIDE_WITHIN_S:
                        problems.append("hidden after more than %.1f s" % HIDE_WITHIN_S)
                    if ended > END_WITHIN_S:
                        problems.append("ended after more than %.1f s" % END_WITHIN_S)
                try:
                    saved = fixture.saved_games()
                    favorites = [g.get("title") for g in saved if g.get("favorite")]
                    line += "  %d games saved" % len(saved)
                    # The library as loaded, or as the whole scan left it: never a part of a scan.
                    if len(saved) not in (len(fixture.known), fixture.folders):
                        problems.append("a half-scanned library was saved")
                    cut_short += len(saved) < fixture.folders
                    if edited and len(favorites) != 1:
                        problems.append("the last edit (a favorite) is not in lumaro.json: %s" % favorites)
                except (OSError, ValueError, KeyError) as e:
                    problems.append("lumaro.json unreadable after the close: %s" % e)
                print(line + ("  <- " + "; ".join(problems) if problems else ""), flush=True)
                if problems:
                    failures.append(label + ": " + "; ".join(problems))
            if name.endswith("scan") and cut_short == 0:
                failures.append(name + ": no close came while the start-up scan ran")
    finally:
        desktop.stop()
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), capture_output=True)
        if args.keep:
            print("kept " + workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)

    print("%d closes, %d faults" % (closes, len(failures)))
    for f in failures:
        print("FAIL: " + f)
    if not args.only and closes < 50:
        fail("only %d closes were made" % closes)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
