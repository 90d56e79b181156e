#!/usr/bin/python3
"""End-to-end tests of the real program under X.

    e2e.py session --source S --program EXE --port P
    e2e.py page-api --source S --program EXE --port P
    e2e.py crash   --source S --program EXE --port P --probe STATE_PROBE [--seconds N] [--rounds N] [--workers N]
    e2e.py faults  --source S --program EXE --port P [--case NAME ...]

The program under test has its bundle manifest and release endpoints on 127.0.0.1:P built in (it reads
no settings at run time; tests/e2e/CMakeLists.txt builds it beside the main program). `session` runs it
with HOME and the XDG folders in a scratch folder, against a bundle host on port P and a report server on
P + 1 to which the fixture pages send what they see: first start (download, mount, default window, every
window-manager command), a screenshot check of the window, restart with the windows restored, and a restart
with the bundle host gone. `page-api` starts it with the fixture site's page-API page in the start tab, which calls a
sample of every module of the page API and reports the answers; they are checked against the window on the
screen, the display's monitor and the scratch folders. `crash` kills the program with SIGKILL at random moments of its start-up (the
version check rewrites "app-state.json") and of its exit save ("window-state.json"), several programs side
by side, each with a home of its own, until the time or the number of kills is used up; after every kill
both files must read whole with the program's own readers and hold what they held. `faults` runs the program
against hosts that trickle, stay silent, stall in a bundle while the program ends, miss a bundle, serve an
archive with an unreadable entry, an oversize update package or one signed for another version, and against
hostile saved windows and a tab on another host. The scratch folder is kept beside the program for a look
after a failure.
"""

import argparse
import base64
import calendar
import http.client
import http.server
import itertools
import json
import os
import random
import select
import re
import shutil
import signal
import socketserver
import subprocess
import sys
import threading
import time
import uuid
import zipfile
from pathlib import Path

IDENTIFIER = "com.harbenwrights.pewk.qelt.sirm"
ADDRESS = "127.0.0.1"
STRIP = (0x20, 0x24, 0x2D)  # the bezel's background
TAB = (0xF6, 0xF4, 0xEF)  # the bezel's button of the active tab
PAGE = (0x3C, 0x8D, 0x5A)  # the fixture site's background


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def step(text):
    print(f"e2e: {text}", flush=True)


# --- servers ----------------------------------------------------------------------------------------------

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):  # no DNS lookup of the address for a server name
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = ADDRESS, self.server_address[1]


class Quiet:
    def log_message(self, format, *args):
        pass


def serve(port, handler):
    try:
        server = Server((ADDRESS, port), handler)
    except OSError as error:
        raise Failure(f"port {port} is not free ({error.strerror}); another end-to-end run may be using it")
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
    return server


class Reports:
    """What the fixture pages sent: POST /report adds one, GET /reports lists all (pages poll it)."""

    def __init__(self, port):
        self.lock = threading.Lock()
        self.items = []
        reports = self

        class Handler(Quiet, http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                try:
                    item = json.loads(body)
                except ValueError:
                    item = {"kind": "unreadable", "body": body.decode(errors="replace")}
                with reports.lock:
                    reports.items.append(item)
                self.answer(b"{}")

            def do_GET(self):
                with reports.lock:
                    body = json.dumps(reports.items).encode()
                self.answer(body)

            def answer(self, body):
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = serve(port, Handler)

    def clear(self):
        with self.lock:
            self.items.clear()

    def find(self, matches):
        with self.lock:
            return [item for item in self.items if matches(item)]


class BundleHost:
    def __init__(self, port, root):
        class Handler(Quiet, http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(root), **kwargs)

        self.server = serve(port, Handler)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


# --- the program ------------------------------------------------------------------------------------------

class Program:
    def __init__(self, executable, scratch):
        self.executable = executable
        self.home = scratch / "home"
        self.scratch = scratch
        self.data = self.home / ".local" / "share" / IDENTIFIER
        self.log = self.home / ".local" / "state" / IDENTIFIER / "logs" / "app.log"
        self.process = None
        self.group = None
        self.log_start = 0
        self.runs = 0
        self.env = {
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_STATE_HOME": str(self.home / ".local" / "state"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
        }
        for name in ("DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]

    def start(self, new_group=False):
        """Starts the program; with `new_group`, in a process group of its own so that kill_group also ends
        the web processes it started."""
        self.runs += 1
        self.started = time.time()
        # The program would delete a log larger than 40000 bytes at start; doing it here keeps the old
        # records from being read as this run's.
        size = self.log.stat().st_size if self.log.exists() else 0
        if size > 40000:
            self.log.unlink()
            size = 0
        self.log_start = size
        self.output = self.scratch / f"program-{self.runs % 10}.out"
        self.scratch.mkdir(parents=True, exist_ok=True)
        with open(self.output, "wb") as out:
            self.process = subprocess.Popen([str(self.executable)], env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                            cwd=self.scratch, start_new_session=new_group)
        self.group = self.process.pid if new_group else None

    def log_text(self):
        """The log records written since the last start."""
        if not self.log.exists():
            return ""
        with open(self.log, "rb") as log:
            log.seek(self.log_start)
            return log.read().decode(errors="replace")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        """SIGTERM, the normal way out: the program saves its windows and exits with 0."""
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the program did not end within 30 s of SIGTERM")
        self.ended = time.time()
        expect(status == 0, f"the program ended with status {status} on SIGTERM (see {self.output})")
        expect("Application exit - saving all window states" in self.log_text(), "no exit save in the log")

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()

    def kill_group(self):
        """SIGKILL to the program and everything in its process group; waits until none of them is left."""
        if self.group is None:
            self.kill()
            return
        try:
            os.killpg(self.group, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        deadline = time.monotonic() + 10
        while group_alive(self.group):
            expect(time.monotonic() < deadline, f"processes of group {self.group} still run 10 s after SIGKILL")
            time.sleep(0.01)
        self.group = None


def group_alive(group):
    """Whether a process of the group still runs; zombies left to the system's reaper do not count."""
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            with open(f"/proc/{entry.name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            return True
    return False


def wait_for_reports(program, reports, wanted, seconds):
    """Waits until every predicate in `wanted` (name -> predicate) matches a report; returns name -> report."""
    deadline = time.monotonic() + seconds
    while True:
        bad = reports.find(lambda r: r.get("kind") in ("failed", "timeout", "no-api", "unreadable"))
        expect(not bad, f"a fixture page reported a problem: {bad}")
        found = {name: reports.find(match) for name, match in wanted.items()}
        if all(found.values()):
            return {name: items[-1] for name, items in found.items()}
        expect(program.running(), f"the program ended early (status {program.process.poll()}); see {program.output}")
        if time.monotonic() > deadline:
            missing = [name for name, items in found.items() if not items]
            raise Failure(f"no report of {', '.join(missing)} within {seconds} s; reports: {reports.find(bool)}")
        time.sleep(0.1)


# --- checks -----------------------------------------------------------------------------------------------

def is_tab_id(value):
    return isinstance(value, str) and len(value) == 36 and value.count("-") == 4 and value == value.lower()


ANSWERS = [
    # name, test of the answer, what was expected
    ("subscribe", lambda a: a == {"ok": None}, "null"),
    ("update_url", lambda a: a == {"ok": None}, "null"),
    ("add_second", lambda a: is_tab_id(a.get("ok")), "a tab id"),
    ("emit_to", lambda a: a == {"ok": None}, "null"),
    ("switch_back", lambda a: a == {"ok": None}, "null"),
    ("close_second", lambda a: a == {"ok": None}, "null"),
    ("add_nav", lambda a: is_tab_id(a.get("ok")), "a tab id"),
    ("switch_home", lambda a: a == {"ok": None}, "null"),
    ("create_window", lambda a: a == {"ok": "ok"}, '"ok"'),
    ("unknown", lambda a: a == {"error": "Command update_tab_title not found"}, "not found"),
    ("not_granted", lambda a: a == {"error": "Command plugin:window-manager|close_window not allowed by ACL"},
     "refused by the access table"),
    ("wrong_type", lambda a: "switch_tab" in a.get("error", "") and "tabId" in a.get("error", ""),
     "an invalid-argument text naming switch_tab and tabId"),
    ("missing_tab", lambda a: a == {"error": "Failed to get webview label: Tab not found: no-such-tab"},
     "tab not found"),
    ("bad_event", lambda a: a.get("error", "").endswith("has space"), "an illegal-event-name text"),
    ("bad_url", lambda a: a == {"error": "failed to receive message"}, "failed to receive message"),
]


def check_commands(done):
    answers, events = done["answers"], done["events"]
    home = done["tabId"]
    for name, test, wanted in ANSWERS:
        expect(name in answers and test(answers[name]), f"{name}: answered {answers.get(name)}, expected {wanted}")
    second, nav = answers["add_second"]["ok"], answers["add_nav"]["ok"]

    expect(events and events[0].get("event") == "tabsInitialized", f"first tab event: {events[:1]}")
    first = events[0]["data"]
    expect([t["id"] for t in first["tabs"]] == [home] and first["active_tab_id"] == home,
           f"tabsInitialized: {first}")
    # In this order, with any other events (address reports of the menus) in between.
    wanted = [("tabAdded", "tab_id", second), ("activeTabChanged", "active_tab_id", second),
              ("activeTabChanged", "active_tab_id", home), ("tabClosed", "tab_id", second),
              ("tabAdded", "tab_id", nav), ("activeTabChanged", "active_tab_id", nav),
              ("activeTabChanged", "active_tab_id", home), ("urlChanged", "tab_id", home)]
    position = 0
    for event in events[1:]:
        if position < len(wanted):
            name, key, value = wanted[position]
            if event.get("event") == name and event.get("data", {}).get(key) == value:
                position += 1
    expect(position == len(wanted), f"tab events: missing {wanted[position:]} in order; got {events}")
    # The menu saw the page's replaceState and reported the address.
    last_url = [e for e in events if e.get("event") == "urlChanged" and e["data"]["tab_id"] == home][-1]
    expect(last_url["data"]["url"].endswith("#done"), f"last urlChanged of the start tab: {last_url}")
    return {"home": home, "nav": nav}


def check_cache(program, manifest, host_dir):
    state = json.loads((program.data / "app-state.json").read_text())
    expect(state.get("versions") == manifest["versions"], f"app-state.json versions: {state.get('versions')}")
    expect(isinstance(state.get("httpPort"), int), f"app-state.json httpPort: {state.get('httpPort')}")
    for app, version in manifest["versions"].items():
        cached = program.data / "appCache" / app / f"{version}.zip"
        expect(cached.is_file(), f"{cached} missing")
        expect(cached.read_bytes() == (host_dir / app / f"{version}.zip").read_bytes(), f"{cached}: other bytes")


# One record per line, the same in "app.log" and on standard output: date and time in UTC, target, level,
# one blank, the message.
RECORD = re.compile(r"\[(\d{4}-\d{2}-\d{2})\]\[(\d{2}:\d{2}:\d{2})\]\[([A-Za-z0-9_:]+)\]\[(ERROR|WARN|INFO|DEBUG)\] (.*)")
SERVER = "window_manager_plugin::app_cache::http_server"
CACHE = "window_manager_plugin::app_cache::version_manager"
STATE = "window_manager_plugin::window_manager::state_manager"
WINDOWS = "window_manager_plugin::window_manager::window_manager"
SPLASH = "window_manager_plugin::splash_screen"


def start_records(kind, program, manifest, port, saved_windows=0):
    """The records of one start in the order the start writes them: groups of (target, level, exact message),
    the records of one group in any order (the bundles are mounted in the order of the program's map)."""
    state_file = program.data / "window-state.json"
    first = kind == "first"
    groups = [] if first else [[(SERVER, "INFO", f"Using preferred port {port}")]]
    groups += [[(SERVER, "INFO", f"HTTP server listening on http://127.0.0.1:{port}")],
               [(STATE, "DEBUG", "Listening for events")],
               [(CACHE, "INFO", "Initializing VersionManager")],
               [(CACHE, "INFO", f"Mounted {app} version {version}") for app, version in manifest["versions"].items()],
               [(STATE, "DEBUG", f"Loading state for all windows from {state_file}")]]
    if first:
        groups += [[(WINDOWS, "WARN", f"Failed to load state: State file not found: {state_file}")],
                   [(WINDOWS, "DEBUG", "No windows found, creating default window")]]
    else:
        groups += [[(STATE, "DEBUG", "State loaded successfully")],
                   [(WINDOWS, "DEBUG", f"Loaded state for {saved_windows} windows")]]
    groups.append([(SPLASH, "DEBUG", "Splash screen ready signal received")])
    return groups


def check_log(program, wanted, started, ended):
    """Every line written since the start is a record in the layout; `wanted` comes in order; the setup hook's
    start record follows the plugin setup's records; the exit save is the last thing; stdout has the same."""
    lines = program.log_text().splitlines()
    expect(lines, f"nothing written to {program.log}")
    day = lambda t: time.strftime("%Y-%m-%d", time.gmtime(t))
    records = []
    for line in lines:
        match = RECORD.fullmatch(line)
        expect(match, f"a line of app.log is not a record in the layout: {line!r}")
        date, clock, target, level, message = match.groups()
        stamp = calendar.timegm(time.strptime(f"{date} {clock}", "%Y-%m-%d %H:%M:%S"))
        expect(started - 1 <= stamp <= ended + 1,
               f"record time {date} {clock} is not the UTC time of the run ({day(started)}): {line!r}")
        records.append((target, level, message))

    position = 0
    for group in wanted:
        found = []
        for record in group:
            later = [at for at in range(position, len(records)) if records[at] == record]
            expect(later, f"app.log: no {record} after record {position} ({records[position - 1:position]})")
            found.append(later[0])
        position = max(found) + 1

    started_record = ("qelt_sirm", "INFO", "Application started - version: 0.84.0")
    expect(records.count(started_record) == 1, f"app.log: {records.count(started_record)} start records")
    setup_done = records.index((STATE, "DEBUG", "Listening for events"))
    expect(records.index(started_record) > setup_done, "the setup hook's start record came before the plugin setup")
    exit_record = ("window_manager_plugin", "INFO", "Application exit - saving all window states")
    expect(exit_record in records and ((STATE, "INFO", f"State saved to {program.data / 'window-state.json'}")
                                       in records[records.index(exit_record):]),
           "app.log: no exit save followed by its saved record")

    output = set(program.output.read_text(errors="replace").splitlines())
    missing = [line for line in lines if line not in output]
    expect(not missing, f"records of app.log missing on standard output: {missing[:3]}")


def read_ppm(data):
    """(width, height, rgb bytes) of a binary PPM as ImageMagick writes it (P6, maxval 255)."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    expect(fields[0] == b"P6" and fields[3] == b"255", f"unexpected image format {fields}")
    return int(fields[1]), int(fields[2]), data[at + 1:]


def close_to(pixel, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def window_geometry(window):
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in shown.stdout.split() if "=" in line)
    expect(shown.returncode == 0 and {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys(),
           f"no geometry of window {window}: {shown.stderr.strip()}")
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def check_screenshot(program, scratch):
    """Each of the program's windows shows the bezel strip on top and the tab page below it.

    A window's own contents cannot be read back (its web views draw through GL), so each window is raised in
    turn and its rectangle cut from a grab of the whole screen."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)],
                           capture_output=True, text=True)
    windows = found.stdout.split()
    expect(windows, f"no visible window of the program ({found.stderr.strip()})")
    for number, window in enumerate(windows, 1):
        subprocess.run(["xdotool", "windowraise", window], check=True)
        left, top, width, height = window_geometry(window)
        expect(width >= 400 and height >= 200, f"window {window} is only {width}x{height}")
        time.sleep(0.5)  # the raised window's contents reach the screen
        picture = scratch / f"window-{number}.png"
        crop = ["-crop", f"{width}x{height}+{left}+{top}", "+repage"]
        shot = subprocess.run(["import", "-window", "root", *crop, "-depth", "8", "ppm:-"], capture_output=True)
        expect(shot.returncode == 0, f"import could not grab the screen: {shot.stderr.decode(errors='replace')}")
        subprocess.run(["convert", "ppm:-", str(picture)], input=shot.stdout, capture_output=True)
        shot_width, shot_height, pixels = read_ppm(shot.stdout)
        expect((shot_width, shot_height) == (width, height),
               f"window {window} at {left},{top} lies partly off the screen ({shot_width}x{shot_height})")

        def pixel(x, y):
            at = (y * width + x) * 3
            return tuple(pixels[at:at + 3])

        # Above the tab buttons the strip is bare from edge to edge; the spacer right of them too.
        strip = [(x, 3) for x in range(10, width - 10, 40)] + [(int(width * 0.62), 20)]
        page = [(x, y) for x in (30, width // 3, width // 2) for y in (60, height // 2, height - 30)]
        wrong = [(x, y, pixel(x, y)) for x, y in strip if not close_to(pixel(x, y), STRIP)]
        expect(not wrong, f"bezel strip colour missing at {wrong[:5]} (see {picture})")
        # The first tab button is the active one in both windows; its lower part is free of the label.
        expect(close_to(pixel(60, 36), TAB), f"no active tab button at (60, 36): {pixel(60, 36)} (see {picture})")
        wrong = [(x, y, pixel(x, y)) for x, y in page if not close_to(pixel(x, y), PAGE)]
        expect(not wrong, f"tab page colour missing at {wrong[:5]} (see {picture})")


def check_saved_session(program, ids):
    session = json.loads((program.data / "window-state.json").read_text())
    windows = session.get("windows", [])
    expect(len(windows) == 2, f"window-state.json holds {len(windows)} windows: {session}")
    home_window = [w for w in windows if ids["home"] in [t["id"] for t in w["tabs"]]]
    expect(len(home_window) == 1, f"the start tab is in {len(home_window)} windows")
    first = home_window[0]
    expect([t["id"] for t in first["tabs"]] == [ids["home"], ids["nav"]], f"saved tabs: {first['tabs']}")
    expect(first["active_tab_id"] == ids["home"], f"saved active tab: {first['active_tab_id']}")
    expect(first["tabs"][0]["url"].endswith("/qelt-tessik-site/#done"), f"saved start tab: {first['tabs'][0]}")
    expect(first["tabs"][1]["url"].endswith("/qelt-tessik-site/navigated.html"), f"saved tab: {first['tabs'][1]}")
    other = [w for w in windows if w is not first][0]
    expect(len(other["tabs"]) == 1 and other["tabs"][0]["url"].endswith("/window2.html"), f"second window: {other}")
    return session


RESTORED = {
    "start tab": lambda ids: lambda r: r.get("kind") == "restored" and r.get("tabId") == ids["home"],
    "navigated tab": lambda ids: lambda r: r.get("role") == "navigated" and r.get("tabId") == ids["nav"],
    "second window": lambda ids: lambda r: r.get("role") == "window2" and r.get("tabId") == ids["window2"],
}


def check_restored(program, reports, ids, session, seconds):
    found = wait_for_reports(program, reports, {name: make(ids) for name, make in RESTORED.items()}, seconds)
    saved = {w["id"] for w in session["windows"]}
    labels = {r.get("windowLabel") for r in found.values()}
    expect(labels == saved, f"restored windows {labels}, saved {saved}")


# --- the session ------------------------------------------------------------------------------------------

def fresh_scratch(executable, name):
    """An empty folder of this run beside the program under test."""
    scratch = executable.parent.parent / "e2e-runs" / name
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    return scratch


def prepare_bundles(source, scratch, port, start_page=None):
    """The demo's bezel and menu with the fixture site, packed into the host folder; `start_page` (a page
    of the site) in place of its index page."""
    src = scratch / "src"
    shutil.rmtree(src, ignore_errors=True)
    examples = source / "examples" / "bundles"
    fixtures = source / "tests" / "fixtures" / "bundles"
    listing = json.loads((examples / "bundles.json").read_text())
    listing.update(json.loads((fixtures / "bundles.json").read_text()))
    for app in ("qelt-sirm-bezel", "qelt-sirm-menu"):
        shutil.copytree(examples / app, src / app)
    shutil.copytree(fixtures / "qelt-tessik-site", src / "qelt-tessik-site")
    for name in ("e2e.js", "page-api.js"):
        script = src / "qelt-tessik-site" / name
        script.write_text(script.read_text().replace("@REPORT_URL@", f"http://{ADDRESS}:{port + 1}"))
    if start_page:
        shutil.copy(src / "qelt-tessik-site" / start_page, src / "qelt-tessik-site" / "index.html")
    (src / "bundles.json").write_text(json.dumps(listing))
    host_dir = scratch / "host"
    done = subprocess.run([str(source / "scripts" / "pack-bundles"), "--src", str(src), "--out", str(host_dir),
                           "--base-url", f"http://{ADDRESS}:{port}"], capture_output=True, text=True)
    expect(done.returncode == 0, f"pack-bundles failed: {done.stderr}")
    return host_dir, json.loads((host_dir / "init.json").read_text())


def session(source, executable, port):
    expect(os.environ.get("DISPLAY"), "no DISPLAY: run under ./dev test (Xvfb) or a desktop session")
    scratch = fresh_scratch(executable, "session")
    host_dir, manifest = prepare_bundles(source, scratch, port)
    reports = Reports(port + 1)
    host = BundleHost(port, host_dir)
    program = Program(executable, scratch)
    try:
        step("first start: download, mount, default window, every window-manager command")
        program.start()
        done = wait_for_reports(program, reports, {"done": lambda r: r.get("kind") == "done"}, 180)["done"]
        ids = check_commands(done)
        window2 = wait_for_reports(program, reports, {"w": lambda r: r.get("role") == "window2"}, 5)["w"]
        ids["window2"] = window2["tabId"]
        check_cache(program, manifest, host_dir)
        step("screenshot of the windows")
        check_screenshot(program, scratch)
        program.stop()
        saved = check_saved_session(program, ids)
        http_port = json.loads((program.data / "app-state.json").read_text())["httpPort"]
        check_log(program, start_records("first", program, manifest, http_port), program.started, program.ended)

        step("restart: the saved windows and tabs come back, the bundles from the cache")
        reports.clear()
        program.start()
        check_restored(program, reports, ids, saved, 120)
        program.stop()
        expect("New version detected" not in program.log_text(), "the restart downloaded again")
        check_log(program, start_records("restart", program, manifest, http_port, len(saved["windows"])),
                  program.started, program.ended)

        step("restart with the bundle host gone: the saved versions are mounted")
        host.stop()
        reports.clear()
        program.start()
        check_restored(program, reports, ids, saved, 120)
        program.stop()
        check_log(program, start_records("offline", program, manifest, http_port, len(saved["windows"])),
                  program.started, program.ended)
        step("passed")
    finally:
        program.kill()


# --- the page API -----------------------------------------------------------------------------------------

def untagged(value):
    """An answer as plain JSON: the page object hands sizes and positions out as its dpi classes, whose JSON
    form carries their type tag."""
    if isinstance(value, dict):
        return {k: untagged(v) for k, v in value.items() if not (k == "type" and v in ("Physical", "Logical"))}
    if isinstance(value, list):
        return [untagged(v) for v in value]
    return value


def check_page_api(done, child, popup, program):
    a = untagged(done["answers"])
    labels = done["labels"]
    window, tab = labels["window"], labels["webview"]

    def ok(name):
        expect(name in a and "ok" in a[name], f"{name}: {a.get(name)}, expected an answer")
        return a[name]["ok"]

    def error(name):
        expect(name in a and "error" in a[name], f"{name}: {a.get(name)}, expected a refusal")
        return a[name]["error"]

    expect(ok("isShell") is True and ok("dpi") == {"width": 20, "height": 40}, f"core/dpi: {a}")
    expect(ok("mocked") == "mocked", f"mocks: {a['mocked']}")
    expect(ok("name") == "QELT Sirm" and ok("version") == "0.84.0" and ok("identifier") == IDENTIFIER,
           f"app: {a['name']} {a['version']} {a['identifier']}")
    expect(isinstance(ok("shellVersion"), str) and ok("bundleType") is None, f"app: {a['shellVersion']} {a['bundleType']}")

    # The window as X has it: the page's window is the program's frameless window of that size. The search
    # walks the whole display, which other tests share: a window of theirs that goes away meanwhile ends it
    # with an X error and no windows, so it is asked again.
    scale = ok("window.scaleFactor")
    inner = ok("window.innerSize")
    sizes = []

    def found_window_of_inner_size():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)],
                               capture_output=True, text=True).stdout.split()
        sizes[:] = [window_geometry(w)[2:] for w in found]
        return (inner["width"], inner["height"]) in [(w * scale, h * scale) for w, h in sizes]

    try:
        wait_until(program, found_window_of_inner_size, 10, "a window of the page's inner size on the screen")
    except Failure:
        raise Failure(f"innerSize {inner} is no window's size on the screen ({sizes})")
    expect(ok("window.outerSize") == inner and ok("window.isDecorated") is False, "a frameless window has no frame")
    expect(ok("window.isVisible") is True and ok("window.isMinimized") is False and ok("window.isFullscreen") is False,
           f"window state: {a}")
    expect(ok("window.theme") in ("light", "dark"), f"theme: {a['window.theme']}")
    expect(window in ok("allWindows"), f"getAllWindows {a['allWindows']} lacks {window}")
    monitors = ok("monitors")
    expect(len(monitors) >= 1 and monitors[0]["size"] == {"width": 1920 * scale, "height": 1080 * scale},
           f"monitors (the Xvfb screen is 1920x1080): {monitors}")
    expect(ok("primaryMonitor") == monitors[0] and ok("currentMonitor") == monitors[0] and ok("monitorAtOrigin") == monitors[0],
           f"primary/current/at-point monitors: {a['primaryMonitor']} {a['currentMonitor']} {a['monitorAtOrigin']}")
    expect({"x", "y"} <= set(ok("cursor")), f"cursor: {a['cursor']}")
    expect(error("unknownWindow") == "window not found: no-such-window", f"unknown window: {a['unknownWindow']}")
    expect(error("refused") == "Command plugin:window|set_title not allowed by ACL", f"refused: {a['refused']}")
    bad = error("badArgument")
    expect("value" in bad and "set_fullscreen" in bad, f"bad argument: {bad}")

    # The tab's web view: below the 40-pixel strip, as large as the page measures itself.
    measured = ok("measured")
    expect(ok("viewPosition") == {"x": 0, "y": 40 * scale}, f"tab position: {a['viewPosition']}")
    expect(ok("viewSize") == {"width": measured["width"], "height": measured["height"]},
           f"tab size {a['viewSize']} against the page's own {measured}")
    expect(ok("viewSize")["height"] + 40 * scale == inner["height"] and ok("viewSize")["width"] == inner["width"],
           f"tab size {a['viewSize']} against the window's {inner}")
    expect([tab, window] in ok("allWebviews"), f"getAllWebviews {a['allWebviews']}")
    expect(ok("createChild") is None and ok("childCreatedEvent") == {"label": "e2e-child"}, f"child: {a['createChild']}")
    expect(ok("childSize") == {"width": 200 * scale, "height": 100 * scale} and
           ok("childPosition") == {"x": 10 * scale, "y": 60 * scale}, f"child geometry: {a['childSize']} {a['childPosition']}")
    expect(ok("childSizeAfter") == {"width": 120 * scale, "height": 80 * scale}, f"child resized: {a['childSizeAfter']}")
    expect("e2e-child" not in ok("afterClose"), f"closed child still listed: {a['afterClose']}")
    expect(error("unknownWebview") == "webview not found: no-such-view", f"unknown webview: {a['unknownWebview']}")
    expect(child["labels"] == {"webview": "e2e-child", "window": window}, f"the child page's labels: {child}")
    expect(ok("createPopup") is None and ok("popupSize") == {"width": 400 * scale, "height": 300 * scale} and
           ok("popupTitle") == "popup", f"popup: {a['createPopup']} {a['popupSize']} {a['popupTitle']}")
    expect(popup["labels"] == {"webview": "e2e-popup", "window": "e2e-popup"}, f"the popup page's labels: {popup}")
    expect(ok("popupDestroyedEvent") == "shell://destroyed", f"popup destroyed event: {a['popupDestroyedEvent']}")
    expect(ok("ownEvent") == {"n": 1}, f"own event: {a['ownEvent']}")

    home = str(program.home)
    expect(ok("appDataDir") == f"{home}/.local/share/{IDENTIFIER}" and ok("homeDir") == home,
           f"paths: {a['appDataDir']} {a['homeDir']}")
    expect(ok("join") == "b/c.txt" and ok("extname") == ".gz" and error("resourceDir") == "unknown path",
           f"paths: {a['join']} {a['extname']} {a['resourceDir']}")
    expect(error("closeUnknown") == "resource not found: 99", f"resources: {a['closeUnknown']}")
    expect(ok("imageSize") == {"width": 2, "height": 1} and ok("imageRgba") == [1, 2, 3, 4, 5, 6, 7, 8],
           f"image: {a['imageSize']} {a['imageRgba']}")
    expect("4" in error("imageBadLength"), f"image of the wrong length: {a['imageBadLength']}")
    expect(ok("menuItems")[:2] == [["e2e-open", "MenuItem"], ["e2e-check", "Check"]] and
           ok("menuItems")[2][1] == "Predefined" and len(ok("menuItems")) == 3, f"menu items: {a['menuItems']}")
    expect(ok("menuItemText") == "Open" and ok("menuChecked") is True, f"menu: {a['menuItemText']} {a['menuChecked']}")
    expect(error("menuBadAccelerator"), f"unparsable accelerator: {a['menuBadAccelerator']}")
    expect(ok("trayNew") == "e2e-tray" and ok("trayFound") is True and ok("trayGone") is None,
           f"tray: {a['trayNew']} {a['trayFound']} {a['trayRemoved']} {a['trayGone']}")


def page_api(source, executable, port):
    expect(os.environ.get("DISPLAY"), "no DISPLAY: run under ./dev test (Xvfb) or a desktop session")
    scratch = fresh_scratch(executable, "page-api")
    # The start tab shows the page-API page.
    host_dir, manifest = prepare_bundles(source, scratch, port, start_page="page-api.html")
    reports = Reports(port + 1)
    host = BundleHost(port, host_dir)
    program = Program(executable, scratch)
    try:
        step("a page in a tab calls every module of the page API")
        program.start()
        found = wait_for_reports(program, reports, {
            "done": lambda r: r.get("kind") == "page-api-done",
            "child": lambda r: r.get("kind") == "ready" and r.get("role") == "child",
            "popup": lambda r: r.get("kind") == "ready" and r.get("role") == "popup",
        }, 180)
        child, popup = found["child"], found["popup"]
        check_page_api(found["done"], child, popup, program)
        program.stop()
        step("passed")
    finally:
        program.kill()
        host.stop()


# --- crash safety -----------------------------------------------------------------------------------------

RESTORE_DONE = "[window_manager_plugin::splash_screen][DEBUG] Splash screen ready signal received"
VERSION_CHECK = "[window_manager_plugin::app_cache::version_manager][INFO] Checking updates "
EXIT_SAVE = "[window_manager_plugin][INFO] Application exit - saving all window states"


def seed_session(path, windows=2, tabs=2):
    """A session of `windows` windows of `tabs` demo pages each, in the program's own file layout."""
    pages = ["", "about.html", "history.html", "commands.html"]
    snapshot = {"windows": [], "recent_closed": [], "last_saved": int(time.time())}
    for number in range(windows):
        tab_list = [{"id": str(uuid.uuid4()), "url": f"http://localhost/qelt-tessik-site/{pages[t % len(pages)]}"}
                    for t in range(tabs)]
        snapshot["windows"].append({"id": str(uuid.uuid4()), "active_tab_id": tab_list[0]["id"], "width": 900,
                                    "height": 600, "x": 40 + 60 * number, "y": 40 + 60 * number,
                                    "maximized": False, "visible": True, "fullscreen": False, "tabs": tab_list})
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(snapshot, indent=2))
    return {w["id"]: [t["id"] for t in w["tabs"]] for w in snapshot["windows"]}


class StateProbe:
    """The program's own strict readers of the two state files (tools/state-probe)."""

    def __init__(self, executable):
        self.process = subprocess.Popen([str(executable)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lock = threading.Lock()

    def read(self, kind, path):
        with self.lock:
            self.process.stdin.write(json.dumps({"kind": kind, "path": str(path)}) + "\n")
            self.process.stdin.flush()
            return json.loads(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait()


class CrashWorker:
    """One home folder and its program, started and killed over and over."""

    def __init__(self, executable, scratch, probe, manifest, rng):
        self.program = Program(executable, scratch)
        self.probe, self.manifest, self.rng = probe, manifest, rng
        self.session = seed_session(self.program.data / "window-state.json")
        self.kills = {"start-up": 0, "version check": 0, "exit save": 0}

    def wait_for_log(self, text, seconds, poll=0.02):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.program.running():
            if text in self.program.log_text():
                return True
            time.sleep(poll)
        return False

    def round(self):
        """One start and one SIGKILL: at a random moment of the start-up, just after the version check has
        fetched the manifest (it then downloads and rewrites app-state.json), or just after the exit save
        has begun (it rewrites window-state.json; it runs only once the windows are restored)."""
        program = self.program
        program.start(new_group=True)
        moment = self.rng.choice(list(self.kills))
        if moment == "start-up":
            time.sleep(self.rng.uniform(0.0, 1.5))
        elif moment == "version check":
            self.wait_for_log(VERSION_CHECK, 30, poll=0.002)
            time.sleep(self.rng.uniform(0.0, 0.02))
        else:
            expect(self.wait_for_log(RESTORE_DONE, 60), f"no restore within 60 s (see {program.output})")
            program.process.send_signal(signal.SIGTERM)
            self.wait_for_log(EXIT_SAVE, 10, poll=0.002)
            time.sleep(self.rng.uniform(0.0, 0.02))
        program.kill_group()
        self.kills[moment] += 1
        self.check_files()

    def check_files(self):
        data = self.program.data
        session = self.probe.read("window-state", data / "window-state.json")
        expect(session.get("ok"), f"window-state.json does not read after a kill: {session.get('error')}")
        found = {w["id"]: [t["id"] for t in w["tabs"]] for w in session["windows"]}
        expect(found == self.session, f"window-state.json lost windows or tabs: {found}, saved {self.session}")
        if (data / "app-state.json").exists():
            state = self.probe.read("app-state", data / "app-state.json")
            expect(state.get("ok"), f"app-state.json does not read after a kill: {state.get('error')}")
            expect(state["versions"] == self.manifest["versions"], f"app-state.json versions: {state.get('versions')}")


def crash(source, executable, port, probe_path, seconds, rounds, workers):
    expect(os.environ.get("DISPLAY"), "no DISPLAY: run under ./dev test (Xvfb) or a desktop session")
    scratch = fresh_scratch(executable, "crash")
    host_dir = scratch / "host"
    done = subprocess.run([str(source / "scripts" / "pack-bundles"), "--out", str(host_dir),
                           "--base-url", f"http://{ADDRESS}:{port}"], capture_output=True, text=True)
    expect(done.returncode == 0, f"pack-bundles failed: {done.stderr}")
    manifest = json.loads((host_dir / "init.json").read_text())
    host = BundleHost(port, host_dir)
    probe = StateProbe(probe_path)
    seed = int(os.environ.get("SIRM_CRASH_SEED", "0")) or random.randrange(1 << 30)
    step(f"SIGKILL during start-up and exit saves: {workers} programs side by side, seed {seed}")
    crew = [CrashWorker(executable, scratch / f"worker-{n}", probe, manifest, random.Random(seed + n))
            for n in range(workers)]
    deadline = time.monotonic() + seconds
    failures, counter = [], itertools.count()

    def work(worker):
        try:
            while time.monotonic() < deadline and next(counter) < rounds and not failures:
                worker.round()
        except Exception as error:  # noqa: BLE001 - every failure is reported by the main thread
            failures.append(error)
        finally:
            worker.program.kill_group()

    try:
        threads = [threading.Thread(target=work, args=(worker,)) for worker in crew]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if failures:
            raise failures[0] if isinstance(failures[0], Failure) else Failure(repr(failures[0]))
        kills = {kind: sum(w.kills[kind] for w in crew) for kind in crew[0].kills}
        step(f"{sum(kills.values())} kills ({', '.join(f'{n} at {kind}' for kind, n in kills.items())}); every "
             "state file read back whole")
        expect(sum(kills.values()) >= min(rounds, 20), "too few kills in the time given to show anything")

        step("a normal start restores the session left behind")
        worker = crew[0]
        worker.program.start()
        expect(worker.wait_for_log(RESTORE_DONE, 60), "no restore after the kills")
        expect(f"Loaded state for {len(worker.session)} windows" in worker.program.log_text(),
               "the last session was not restored")
        worker.program.stop()
        worker.check_files()
        step("passed")
    finally:
        for worker in crew:
            worker.program.kill_group()
        probe.close()
        host.stop()


# --- faults -----------------------------------------------------------------------------------------------

class FaultHost:
    """The program's endpoints on P with a behaviour per path: bytes, a trickle, silence or a huge answer;
    every other path is a file of the host folder (404 when there is none)."""

    def __init__(self, port, root, address=ADDRESS):
        self.routes = {}
        self.stopping = threading.Event()
        host = self

        class Handler(Quiet, http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(root), **kwargs)

            def do_GET(self):
                route = host.routes.get(self.path.split("?")[0])
                if route is None:
                    return super().do_GET()
                try:
                    route(self)
                except (BrokenPipeError, ConnectionResetError):
                    pass

        try:
            self.server = Server((address, port), Handler)
        except OSError as error:
            raise Failure(f"port {port} is not free ({error.strerror}); another end-to-end run may be using it")
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()

    def reset(self):
        self.routes.clear()

    def stop(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()

    @staticmethod
    def head(handler, length, kind="application/octet-stream"):
        handler.send_response(200)
        handler.send_header("Content-Type", kind)
        handler.send_header("Content-Length", str(length))
        handler.end_headers()
        handler.wfile.flush()

    def answer(self, body, kind="application/octet-stream"):
        def route(handler):
            self.head(handler, len(body), kind)
            handler.wfile.write(body)
        return route

    def trickle(self, body, interval):
        """One byte every `interval` seconds: never stalls, never ends in time."""
        def route(handler):
            self.head(handler, len(body), "application/json")
            for byte in body:
                if self.stopping.wait(interval):
                    return
                handler.wfile.write(bytes([byte]))
                handler.wfile.flush()
        return route

    def silent(self):
        """Takes the request and answers nothing until the client gives up."""
        def route(handler):
            connection = handler.connection
            while not self.stopping.is_set():
                readable, _, _ = select.select([connection], [], [], 0.2)
                if readable and not connection.recv(4096):
                    return
        return route

    def stall_after(self, body, sent):
        """Announces `body`, sends `sent` bytes of it and then nothing until the client goes."""
        def route(handler):
            self.head(handler, len(body))
            handler.wfile.write(body[:sent])
            handler.wfile.flush()
            self.silent()(handler)
        return route

    def huge(self, announced, sent):
        """Announces `announced` bytes and sends `sent` of them."""
        def route(handler):
            self.head(handler, announced)
            handler.wfile.write(b"\0" * sent)
        return route


def wait_until(program, condition, seconds, missing, poll=0.05):
    """The time at which `condition()` held while the program ran; a Failure saying `missing` when it did not."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return time.time()
        expect(program.running(), f"the program ended early (status {program.process.poll()}); see {program.output}")
        time.sleep(poll)
    raise Failure(f"{missing} within {seconds} s (see {program.log})")


def wait_for_log(program, text, seconds, poll=0.05):
    """The time at which `text` was seen in the log of this run; a Failure when it does not come."""
    return wait_until(program, lambda: text in program.log_text(), seconds, f"no {text!r} in the log", poll)


def file_size(path):
    try:
        return path.stat().st_size
    except FileNotFoundError:
        return -1


def visible_windows(program):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)],
                           capture_output=True, text=True)
    return found.stdout.split()


def local_get(port, path):
    connection = http.client.HTTPConnection(ADDRESS, port, timeout=10)
    try:
        connection.request("GET", path)
        answer = connection.getresponse()
        return answer.status, answer.read()
    finally:
        connection.close()


class Faults:
    """Each case starts the program (a copy of its own where an update could replace it) against a host
    that misbehaves as the case needs, and checks what the fault would have broken."""

    def __init__(self, source, executable, port, key_dir, scratch):
        self.source, self.executable, self.port, self.key_dir, self.scratch = source, executable, port, key_dir, scratch
        self.host_dir, self.manifest = prepare_bundles(source, scratch, port)
        self.init = (self.host_dir / "init.json").read_bytes()
        self.reports = Reports(port + 1)
        self.host = FaultHost(port, self.host_dir)

    def close(self):
        self.host.stop()
        self.reports.server.shutdown()
        self.reports.server.server_close()

    def program(self, name, own_copy=False):
        folder = self.scratch / name
        shutil.rmtree(folder, ignore_errors=True)
        executable = self.executable
        if own_copy:
            (folder / "bin").mkdir(parents=True)
            executable = folder / "bin" / "qelt-sirm"
            shutil.copy2(self.executable, executable)
        return Program(executable, folder)

    def release(self, package, trusted_comment, announced=None):
        """Publishes version 0.85.0 with `package` signed by the build's key under `trusted_comment`."""
        work = self.scratch / "release"
        work.mkdir(parents=True, exist_ok=True)
        (work / "package").write_bytes(package)
        subprocess.run(["minisign", "-S", "-s", str(self.key_dir / "key.sec"), "-m", str(work / "package"),
                        "-x", str(work / "package.sig"), "-t", trusted_comment], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        signature = base64.b64encode((work / "package.sig").read_bytes()).decode()
        manifest = {"version": "0.85.0", "notes": "e2e", "pub_date": "2026-12-01T00:00:00Z",
                    "platforms": {"linux-x86_64": {"url": f"http://{ADDRESS}:{self.port}/pkg", "signature": signature}}}
        self.host.routes["/releases/latest.json"] = self.host.answer(json.dumps(manifest).encode(), "application/json")
        self.host.routes["/pkg"] = (self.host.huge(announced, 65536) if announced else self.host.answer(package))

    def bounded_start(self):
        """Release endpoint trickling, manifest endpoint silent: the first window within 30 s of start."""
        self.host.routes["/releases/latest.json"] = self.host.trickle(b'{"version": "9.9.9"}' * 20, 0.5)
        self.host.routes["/init.json"] = self.host.silent()
        program = self.program("bounded-start")
        program.start()
        try:
            shown = wait_for_log(program, RESTORE_DONE, 60)
            expect(shown - program.started <= 30,
                   f"the first window came {shown - program.started:.1f} s after the start, more than 30 s")
            log = program.log_text()
            expect("[DEBUG] Show splash screen" in log, "no splash screen while the start waited")
            expect("Error checking for updates: " in log, "the update check did not end in an error")
            expect(f"Failed to fetch from http://{ADDRESS}:{self.port}/init.json: " in log,
                   "the manifest request did not end in an error")
            expect(visible_windows(program), "no window on the screen")
            program.stop()
        finally:
            program.kill()

    def failed_entry_then_restart(self):
        """A manifest entry whose bundle is missing is not recorded; the restart mounts every other bundle,
        serves the menu and re-checks."""
        manifest = json.loads(self.init)
        manifest["versions"]["qelt-missing"] = "1.0"
        self.host.routes["/init.json"] = self.host.answer(json.dumps(manifest).encode(), "application/json")
        program = self.program("failed-entry")
        program.start()
        try:
            wait_for_log(program, RESTORE_DONE, 120)
            program.stop()
            state = json.loads((program.data / "app-state.json").read_text())
            expect(state["versions"] == self.manifest["versions"], f"app-state.json names {state['versions']}")

            program.start()
            wait_for_log(program, RESTORE_DONE, 120)
            log = program.log_text()
            for app, version in self.manifest["versions"].items():
                expect(f"[INFO] Mounted {app} version {version}" in log, f"{app} was not mounted at the restart")
            # The periodic re-check runs: its first check comes at once.
            wait_for_log(program, VERSION_CHECK, 30)
            http_port = json.loads((program.data / "app-state.json").read_text())["httpPort"]
            status, _ = local_get(http_port, "/qelt-sirm-menu/")
            expect(status == 200, f"the menu answers {status} after the restart")
            program.stop()
        finally:
            program.kill()

    def unreadable_entries(self):
        """A bundle with an LZMA entry is mounted, kept and not fetched again at the restart."""
        app, version = "qelt-tessik-site", self.manifest["versions"]["qelt-tessik-site"]
        bundle = self.scratch / "lzma-bundle.zip"
        shutil.copy2(self.host_dir / app / f"{version}.zip", bundle)
        with zipfile.ZipFile(bundle, "a") as archive:
            archive.writestr(zipfile.ZipInfo("old.js"), b"var old = 1;\n" * 50, compress_type=zipfile.ZIP_LZMA)
        self.host.routes[f"/{app}/{version}.zip"] = self.host.answer(bundle.read_bytes())
        program = self.program("unreadable-entries")
        program.start()
        try:
            wait_for_log(program, RESTORE_DONE, 120)
            expect(f"of the files of {app} version {version} cannot be read" in program.log_text(),
                   "no warning about the unreadable entry")
            program.stop()
            cached = program.data / "appCache" / app / f"{version}.zip"
            expect(cached.read_bytes() == bundle.read_bytes(), "the bundle in the cache is not the one served")
            stamp = cached.stat().st_mtime_ns

            program.start()
            wait_for_log(program, RESTORE_DONE, 120)
            log = program.log_text()
            expect(f"[INFO] Mounted {app} version {version}" in log, "the bundle was not mounted at the restart")
            expect("Deleted corrupt bundle" not in log and f"New version detected for {app}" not in log,
                   "the bundle was deleted or fetched again")
            expect(cached.stat().st_mtime_ns == stamp, "the cached bundle was replaced")
            http_port = json.loads((program.data / "app-state.json").read_text())["httpPort"]
            status, body = local_get(http_port, f"/{app}/")
            expect(status == 200 and body, f"the site answers {status} at the restart")
            program.stop()
        finally:
            program.kill()

    def exit_during_download(self):
        """SIGTERM while a bundle is half received: the program ends with 0, the bundle is neither recorded nor
        left as a complete one, and the next start fetches it whole and mounts it."""
        app, version = "qelt-tessik-site", self.manifest["versions"]["qelt-tessik-site"]
        bundle = (self.host_dir / app / f"{version}.zip").read_bytes()
        half = len(bundle) // 2
        self.host.routes[f"/{app}/{version}.zip"] = self.host.stall_after(bundle, half)
        program = self.program("exit-during-download")
        partial = program.data / "appCache" / app / f"{version}.tmp"
        cached = program.data / "appCache" / app / f"{version}.zip"
        program.start()
        try:
            wait_until(program, lambda: file_size(partial) >= half, 120, f"no {half} bytes in {partial}")
            program.stop()
            expect(not cached.exists(), "the half received bundle was put in place")
            state_file = program.data / "app-state.json"
            recorded = json.loads(state_file.read_text())["versions"] if state_file.exists() else {}
            expect(app not in recorded, f"app-state.json names the half received bundle: {recorded}")

            del self.host.routes[f"/{app}/{version}.zip"]
            program.start()
            wait_for_log(program, RESTORE_DONE, 120)
            expect(f"[INFO] Mounted {app} version {version}" in program.log_text(), f"{app} was not mounted")
            expect(cached.read_bytes() == bundle, "the bundle in the cache is not the one served")
            expect(not partial.exists(), "the partial download is still there")
            program.stop()
        finally:
            program.kill()

    def check_not_installed(self, program, error):
        wait_for_log(program, "Error installing update: ", 60)
        log = program.log_text()
        expect(f"Error installing update: {error}" in log,
               f"expected the install error {error!r}; log: {[l for l in log.splitlines() if 'update' in l]}")
        expect(program.executable.read_bytes() == self.executable.read_bytes(), "the executable was replaced")
        leftovers = [p.name for p in program.executable.parent.iterdir() if p.name != "qelt-sirm"]
        expect(not leftovers, f"files left beside the executable: {leftovers}")
        wait_for_log(program, RESTORE_DONE, 120)
        program.stop()

    def oversize_package(self):
        """A package announced at 600 MiB stops at once; nothing is installed, the start goes on."""
        self.release(b"a package", "timestamp:1765843200 version:0.85.0", announced=600 * 1024 * 1024)
        program = self.program("oversize-package", own_copy=True)
        program.start()
        try:
            self.check_not_installed(
                program, f"the answer from http://{ADDRESS}:{self.port}/pkg is larger than 536870912 bytes")
        finally:
            program.kill()

    def replayed_package(self):
        """A validly signed package whose trusted comment names another version is refused; the same package
        signed for the offered version installs (and the restart runs it)."""
        marker = self.scratch / "replayed-package" / "restarted"
        package = f"#!/bin/sh\necho restarted > '{marker}'\n".encode()
        self.release(package, "timestamp:1733011200 version:0.80.0")
        program = self.program("replayed-package", own_copy=True)
        program.start()
        try:
            self.check_not_installed(program, "the signature is for version 0.80.0, the release manifest says 0.85.0")
            self.release(package, "timestamp:1765843200 version:0.85.0")
            program.start()
            try:
                status = program.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                raise Failure("the program did not install the package signed for 0.85.0")
            expect(status == 0, f"the program ended with {status} after the install")
            expect(program.executable.read_bytes() == package, "the signed package was not installed")
            deadline = time.monotonic() + 10
            while not marker.exists() and time.monotonic() < deadline:
                time.sleep(0.05)
            expect(marker.exists(), "the installed package was not started")
        finally:
            program.kill()

    def hostile_geometry(self):
        """A saved window of 1,000,000 x 1,000,000 and one far off the screen open on the screen; the temporary
        file of an interrupted save is removed."""
        program = self.program("hostile-geometry")
        session = seed_session(program.data / "window-state.json", windows=2, tabs=1)
        saved = json.loads((program.data / "window-state.json").read_text())
        huge, away = saved["windows"]
        huge.update(width=1000000, height=1000000, x=0, y=0)
        away.update(x=100000, y=100000)
        (program.data / "window-state.json").write_text(json.dumps(saved, indent=2))
        leftover = program.data / "window-state.json.Zq12Xy"
        leftover.write_text('{"windows": [')
        screen = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()
        screen_width, screen_height = int(screen[0]), int(screen[1])
        program.start()
        try:
            wait_for_log(program, RESTORE_DONE, 120)
            expect(not leftover.exists(), "the temporary file of the interrupted save is still there")
            windows = visible_windows(program)
            expect(windows, "no window on the screen")
            for window in windows:
                left, top, width, height = window_geometry(window)
                expect(width <= screen_width and height <= screen_height, f"window {window} is {width}x{height}")
                expect(0 <= left < screen_width and 0 <= top < screen_height, f"window {window} is at {left},{top}")
            program.stop()
            written = json.loads((program.data / "window-state.json").read_text())
            expect({w["id"]: [t["id"] for t in w["tabs"]] for w in written["windows"]} == session,
                   "the windows or tabs changed")
            expect([list(w) for w in written["windows"]] == [list(w) for w in saved["windows"]],
                   "the file layout changed")
            for window in written["windows"]:
                expect(window["width"] <= screen_width and window["height"] <= screen_height, f"saved {window}")
        finally:
            program.kill()

    def external_tab_url(self):
        """A tab on another host loads its URL as it is, and keeps it across a restart."""
        other = "127.0.0.2"
        page = (f'<!doctype html><title>external</title><script>fetch("http://{ADDRESS}:{self.port + 1}/report", '
                '{method: "POST", body: JSON.stringify({kind: "external", href: location.href})});</script>')
        external = FaultHost(self.port, self.host_dir, address=other)
        external.routes["/external.html"] = external.answer(page.encode(), "text/html")
        url = f"http://{other}:{self.port}/external.html"
        program = self.program("external-tab")
        try:
            seed_session(program.data / "window-state.json", windows=1, tabs=1)
            saved = json.loads((program.data / "window-state.json").read_text())
            saved["windows"][0]["tabs"][0]["url"] = url
            (program.data / "window-state.json").write_text(json.dumps(saved, indent=2))
            for run in ("first start", "restart"):
                self.reports.clear()
                program.start()
                report = wait_for_reports(program, self.reports, {"page": lambda r: r.get("kind") == "external"},
                                          120)["page"]
                expect(report["href"] == url, f"{run}: the tab loaded {report['href']}, not {url}")
                program.stop()
                written = json.loads((program.data / "window-state.json").read_text())
                tab_url = written["windows"][0]["tabs"][0]["url"]
                expect(tab_url == url, f"{run}: the saved tab URL is {tab_url}")
        finally:
            program.kill()
            external.stop()


FAULT_CASES = ["bounded_start", "failed_entry_then_restart", "exit_during_download", "unreadable_entries",
               "oversize_package", "replayed_package", "hostile_geometry", "external_tab_url"]


def faults(source, executable, port, key_dir, only):
    expect(os.environ.get("DISPLAY"), "no DISPLAY: run under ./dev test (Xvfb) or a desktop session")
    scratch = fresh_scratch(executable, "faults")
    suite = Faults(source, executable, port, key_dir, scratch)
    try:
        for name in only or FAULT_CASES:
            case = getattr(suite, name)
            step(f"{name}: {case.__doc__.split(chr(10))[0]}")
            suite.host.reset()
            suite.reports.clear()
            case()
        step("passed")
    finally:
        suite.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=["session", "page-api", "crash", "faults"])
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--program", type=Path)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--probe", type=Path, help="the state-probe tool (crash)")
    parser.add_argument("--seconds", type=float, default=90, help="time bound of the kills (crash)")
    parser.add_argument("--rounds", type=int, default=300, help="number of kills at most (crash)")
    parser.add_argument("--workers", type=int, default=4, help="programs side by side (crash)")
    parser.add_argument("--case", action="append", choices=FAULT_CASES, help="only these cases (faults)")
    args = parser.parse_args()
    try:
        if args.what == "session":
            session(args.source.resolve(), args.program.resolve(), args.port)
        elif args.what == "page-api":
            page_api(args.source.resolve(), args.program.resolve(), args.port)
        elif args.what == "faults":
            program = args.program.resolve()
            faults(args.source.resolve(), program, args.port, program.parent.parent / "update-key", args.case)
        else:
            crash(args.source.resolve(), args.program.resolve(), args.port, args.probe.resolve(), args.seconds,
                  args.rounds, args.workers)
    except Failure as failure:
        print(f"e2e: FAILED: {failure}", file=sys.stderr)
        return 1
    except subprocess.CalledProcessError as error:
        print(f"e2e: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
