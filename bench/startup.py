#!/usr/bin/python3
"""Start-up and memory figures of the shell against MiniBrowser and Chromium.

Runs inside a display (bench/startup.sh brings one up). For every round it starts each
browser in turn on the same loopback panel page, takes the wall-clock time right before the
process starts, and reads back from the page the absolute times of its first paint and load
event. A few seconds after the load it measures the memory of the browser's whole process
tree, has the page focus a text field, measures again, then ends the tree. Two pages: the
small panel below and the live panel of bench/idle.py (clock, spinner, polling). It prints
figures only; nothing here judges them.
"""

import argparse
import ctypes
import http.server
import json
import os
import shutil
import signal
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PR_SET_CHILD_SUBREAPER = 36
PM_PRESENT = 1 << 63
PM_PFN_MASK = (1 << 55) - 1
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


# ---------------------------------------------------------------------------------------------
# The page: a small panel, server-rendered table and all, that reports its own timings.

def panel_page():
    statuses = ["collected", "scheduled", "missed", "recycled"]
    kinds = ["paper", "glass", "plastic", "organic", "metal"]
    rows = []
    for i in range(200):
        rows.append(
            f"<tr><td>{1000 + i}</td><td>Route {i % 17 + 1}</td><td>{kinds[i % 5]}</td>"
            f"<td class=num>{(i * 37) % 900 + 50}</td><td><span class='badge {statuses[i % 4]}'>"
            f"{statuses[i % 4]}</span></td><td>2025-03-{i % 28 + 1:02d}</td></tr>")
    return """<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Waste management</title>
<style>
:root { --accent: #2e7d32; --muted: #6b7280; --line: #e5e7eb; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; color: #111827; background: #f9fafb; }
header { display: flex; align-items: center; gap: 12px; padding: 12px 20px; background: var(--accent); color: #fff; }
header h1 { font-size: 18px; margin: 0; }
nav a { color: #fff; margin-right: 14px; text-decoration: none; opacity: .85; }
main { display: grid; grid-template-columns: 260px 1fr; gap: 20px; padding: 20px; }
.card { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 14px; box-shadow: 0 1px 2px rgba(0,0,0,.05); }
.stat { font-size: 26px; font-weight: 600; }
.stat small { display: block; font-size: 12px; color: var(--muted); font-weight: 400; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; padding: 6px 8px; border-bottom: 1px solid var(--line); }
th { position: sticky; top: 0; background: #f3f4f6; font-weight: 600; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.badge { padding: 2px 8px; border-radius: 999px; font-size: 12px; }
.collected { background: #dcfce7; } .scheduled { background: #dbeafe; }
.missed { background: #fee2e2; } .recycled { background: #fef9c3; }
input { width: 100%; padding: 6px 8px; border: 1px solid var(--line); border-radius: 6px; }
</style></head>
<body>
<header><svg width="28" height="28" viewBox="0 0 24 24"><path fill="#fff" d="M9 3h6l1 2h4v2H4V5h4zm-3 6h12l-1 12H7z"/></svg>
<h1>Waste &amp; recycling</h1><nav><a href="#">Routes</a><a href="#">Bins</a><a href="#">Reports</a></nav></header>
<main>
<aside>
<div class="card"><div class="stat" id="total">0<small>kg collected</small></div></div>
<div class="card" style="margin-top:14px"><div class="stat" id="missed">0<small>missed pick-ups</small></div></div>
<div class="card" style="margin-top:14px"><input id="filter" placeholder="Filter routes"></div>
</aside>
<section class="card"><table id="pickups"><thead><tr><th>ID</th><th>Route</th><th>Kind</th>
<th>Weight (kg)</th><th>Status</th><th>Date</th></tr></thead><tbody>
""" + "\n".join(rows) + """
</tbody></table></section>
</main>
<script>
(function () {
  // The panel's own start-up work: totals from the table and a filter box.
  const body = document.querySelector('#pickups tbody');
  let total = 0, missed = 0;
  for (const row of body.rows) {
    total += Number(row.cells[3].textContent);
    if (row.cells[4].textContent.trim() === 'missed') missed++;
  }
  document.getElementById('total').firstChild.textContent = total.toLocaleString();
  document.getElementById('missed').firstChild.textContent = String(missed);
  document.getElementById('filter').addEventListener('input', (e) => {
    const q = e.target.value.toLowerCase();
    for (const row of body.rows) row.hidden = q && !row.cells[1].textContent.toLowerCase().includes(q);
  });

})();
""" + TIMING_SCRIPT + """
</script>
</body></html>
"""


# Timings, as absolute wall-clock milliseconds, reported once the load, the first contentful
# paint and the second animation frame after the load have all happened. Then the page waits
# for the benchmark's word, focuses its text field and reports the second frame after that.
TIMING_SCRIPT = """
(function () {
  const origin = performance.timeOrigin;
  const result = { timeOrigin: origin, paint: {}, viewport: [innerWidth, innerHeight, devicePixelRatio] };
  let loaded = false, painted = false, framed = false, sent = false;
  const twoFrames = (then) => requestAnimationFrame(() => requestAnimationFrame(then));
  function focusWhenAsked() {
    fetch('/focus-wait', { cache: 'no-store' }).then(() => {
      const field = document.getElementById('filter');
      const asked = performance.now();
      field.focus();
      twoFrames(() => fetch('/focused', { method: 'POST', body: JSON.stringify({
        focused: document.activeElement === field, hasFocus: document.hasFocus(),
        frames: performance.now() - asked }) }));
    });
  }
  function send() {
    if (sent) return;
    sent = true;
    fetch('/report', { method: 'POST', body: JSON.stringify(result), keepalive: true }).then(focusWhenAsked);
  }
  function maybeSend() { if (loaded && painted && framed) send(); }
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) result.paint[e.name] = origin + e.startTime;
      if (result.paint['first-contentful-paint'] !== undefined) { painted = true; maybeSend(); }
    }).observe({ type: 'paint', buffered: true });
  } catch (e) { result.paintError = String(e); }
  addEventListener('load', () => {
    result.load = origin + performance.now();
    const nav = performance.getEntriesByType('navigation')[0];
    if (nav) {
      result.responseEnd = origin + nav.responseEnd;
      result.domContentLoaded = origin + nav.domContentLoadedEventStart;
    }
    loaded = true;
    twoFrames(() => { result.frame2 = origin + performance.now(); framed = true; maybeSend(); });
    maybeSend();
    setTimeout(send, 5000);  // a browser without paint timing still reports its load
  });
})();
"""


def live_panel_page():
    """bench/idle.py's live panel, with a text field and the same timing report."""
    import idle  # noqa: E402  (it imports this module too)
    page = idle.LIVE_PANEL.replace(
        '<div class="card"><b>Tonnes</b>',
        '<div class="card"><input id="filter" placeholder="Filter routes"></div><div class="card"><b>Tonnes</b>')
    return page.replace("</body></html>", "<script>" + TIMING_SCRIPT + "</script>\n</body></html>")


PAGES = {"small": panel_page, "live": live_panel_page}


class Reports:
    """Reports from the page, handed to whichever run is waiting."""

    def __init__(self):
        self.cond = threading.Condition()
        self.items = []
        self.first_request = None  # wall-clock ms when the page was first asked for this run
        self.page = "small"  # the page /panel.html serves in this run
        self.focus = threading.Event()  # set: the page may focus its text field

    def put(self, item):
        with self.cond:
            self.items.append(item)
            self.cond.notify_all()

    def take(self, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not self.items:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)
            return self.items.pop(0)

    def clear(self):
        with self.cond:
            self.items.clear()
            self.first_request = None
        self.focus.clear()

    def page_requested(self):
        now = time.time() * 1000.0
        with self.cond:
            if self.first_request is None:
                self.first_request = now


def start_server(port, reports):
    pages = {name: make().encode() for name, make in PAGES.items()}
    # A panel served as a real one is: stored by the browser and revalidated on every start,
    # so that a second start finds it in the HTTP cache and gets a 304.
    etags = {name: '"%x"' % (hash(page) & 0xFFFFFFFF) for name, page in pages.items()}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _send(self, status, body, ctype, cache="no-store", etag=None):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", cache)
            if etag:
                self.send_header("ETag", etag)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            path = self.path.split("?")[0]
            if path == "/panel.html":
                reports.page_requested()
                page, etag = pages[reports.page], etags[reports.page]
                if self.headers.get("If-None-Match") == etag:
                    self._send(304, b"", "text/html; charset=utf-8", cache="no-cache", etag=etag)
                else:
                    self._send(200, page, "text/html; charset=utf-8", cache="no-cache", etag=etag)
            elif path == "/tick":
                body = ('{"at": %d, "trucks": %d}' % (time.time(), int(time.time()) % 40)).encode()
                self._send(200, body, "application/json")
            elif path == "/focus-wait":
                reports.focus.wait(120)
                self._send(204, b"", "text/plain")
            else:
                self._send(404, b"not found", "text/plain")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            data = self.rfile.read(length)
            if self.path in ("/report", "/focused"):
                try:
                    item = json.loads(data)
                    item["kind"] = self.path[1:]
                    reports.put(item)
                except ValueError:
                    pass
            self._send(204, b"", "text/plain")

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---------------------------------------------------------------------------------------------
# Process trees and their memory.

def children_map():
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields follow the last ')'.
        fields = stat[stat.rindex(b")") + 2:].split()
        if fields[0] == b"Z":
            continue
        kids.setdefault(int(fields[1]), []).append(int(name))
    return kids


def descendants(root):
    """Every live process below `root`, not `root` itself."""
    kids = children_map()
    out, todo = [], [root]
    while todo:
        for child in kids.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rindex(b")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def rollup(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[-1] == "kB":
                    values[parts[0].rstrip(":")] = int(parts[1]) * 1024
    except OSError:
        pass
    return values


def resident_ranges(pid):
    """(start, end) of every mapping of `pid` that has resident pages."""
    ranges, current = [], None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                lo, hi = head.split("-")
                current = (int(lo, 16), int(hi, 16))
            elif head == "Rss:" and current and int(line.split()[1]) > 0:
                ranges.append(current)
    return ranges


def frames_of(pid, frames):
    """Adds the physical frame numbers of every resident page of `pid` to `frames`.
    Returns False when the kernel hides frame numbers from us."""
    chunk_pages = 1 << 15
    empty = bytes(chunk_pages * 8)
    soft_dirty_hole = (1 << 55).to_bytes(8, "little") * chunk_pages
    saw_present = saw_frame = False
    fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    try:
        for start, end in resident_ranges(pid):
            page = start // PAGE_SIZE
            last = end // PAGE_SIZE
            while page < last:
                count = min(chunk_pages, last - page)
                data = os.pread(fd, count * 8, page * 8)
                page += count
                if data == empty[:len(data)] or data == soft_dirty_hole[:len(data)]:
                    continue
                entries = memoryview(data).cast("Q")
                for entry in entries:
                    if entry & PM_PRESENT:
                        saw_present = True
                        pfn = entry & PM_PFN_MASK
                        if pfn:
                            saw_frame = True
                            frames.add(pfn)
    finally:
        os.close(fd)
    return saw_frame or not saw_present


def measure_tree(pids):
    """RSS summed over the tree, and unique memory: distinct physical pages when their frame
    numbers are readable, otherwise the sum of each process's private pages (USS)."""
    rss = uss = pss = cpu = 0
    per_kind = {}
    frames = set()
    frames_ok = True
    live = []
    for pid in pids:
        r = rollup(pid)
        if not r:
            continue
        live.append(pid)
        rss += r.get("Rss", 0)
        pss += r.get("Pss", 0)
        private = r.get("Private_Clean", 0) + r.get("Private_Dirty", 0)
        uss += private
        seconds = cpu_seconds(pid)
        cpu += seconds
        kind = per_kind.setdefault(comm(pid), [0, 0, 0, 0.0])
        kind[0] += 1
        kind[1] += r.get("Rss", 0)
        kind[2] += private
        kind[3] += seconds
        if frames_ok:
            try:
                frames_ok = frames_of(pid, frames)
            except (FileNotFoundError, ProcessLookupError):
                pass  # it ended meanwhile; its pages are gone too
            except OSError:
                frames_ok = False
    unique = len(frames) * PAGE_SIZE if frames_ok else uss
    return {"processes": len(live), "rss": rss, "pss": pss, "uss": uss, "unique": unique, "cpu": cpu,
            "unique_method": "pagemap" if frames_ok else "uss", "kinds": per_kind}


# ---------------------------------------------------------------------------------------------
# The first frame that reaches the screen. The page's own paint timing tells when the engine
# painted; a compositor may show that frame much later. Xvfb has no compositing manager, so the
# root window holds exactly what a user would see.

HEADER_GREEN = (0x2e, 0x7d, 0x32)


class ScreenProbe:
    """Watches a column of the screen for the panel's header colour."""

    def __init__(self):
        self.x11 = None
        try:
            x11 = ctypes.CDLL("libX11.so.6")
        except OSError:
            return
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            return
        self.root = x11.XDefaultRootWindow(self.display)
        self.x11 = x11
        self.seen_at = None
        self._stop = threading.Event()
        self._thread = None

    def _header_visible(self):
        z_pixmap, all_planes, x, height = 2, 0xFFFFFFFF, 400, 260
        image = self.x11.XGetImage(self.display, self.root, x, 0, 1, height, all_planes, z_pixmap)
        if not image:
            return False
        try:
            for y in range(0, height, 2):
                pixel = self.x11.XGetPixel(image, 0, y)
                rgb = ((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)
                if all(abs(a - b) <= 6 for a, b in zip(rgb, HEADER_GREEN)):
                    return True
            return False
        finally:
            self.x11.XDestroyImage(image)

    def start(self):
        if not self.x11:
            return
        self.seen_at = None
        self._stop.clear()
        # The last run's window may linger on the screen for a moment after its process ended.
        deadline = time.monotonic() + 5
        while self._header_visible() and time.monotonic() < deadline:
            time.sleep(0.02)

        def watch():
            while not self._stop.is_set():
                if self._header_visible():
                    self.seen_at = time.time() * 1000.0
                    return
                time.sleep(0.004)

        self._thread = threading.Thread(target=watch, daemon=True)
        self._thread.start()

    def stop(self):
        if self._thread:
            self._stop.set()
            self._thread.join()
            self._thread = None
        return self.seen_at


# ---------------------------------------------------------------------------------------------
# Running the browsers.

def reap_children():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_tree(proc, grace=5.0):
    """Ends the browser and everything it started, orphans included (we are their reaper)."""
    me = os.getpid()
    if proc.poll() is None:
        proc.terminate()
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        reap_children()
        if proc.poll() is not None and not descendants(me):
            return
        time.sleep(0.05)
    for pid in descendants(me):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    while descendants(me):
        reap_children()
        time.sleep(0.05)
    proc.wait()


class Contender:
    def __init__(self, name, argv_for, env_extra=None):
        self.name = name
        self.argv_for = argv_for  # (url, profile_dir) -> argv
        self.env_extra = env_extra or {}
        self.by_round = {}  # (page, start) -> {round: result}

    def runs(self, page, start):
        return list(self.by_round.get((page, start), {}).values())


PROFILE_DIRS = (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                ("XDG_CONFIG_HOME", "config"))


def round_order(contenders, round_no):
    """The contenders of one round: each round starts with the next one, and every other round
    runs them backwards, so that with three or more none always follows the same one (rotation
    alone keeps each behind the same one all along: ours behind Chromium, for one)."""
    shift = round_no % len(contenders)
    order = contenders[shift:] + contenders[:shift]
    return order[::-1] if round_no % 2 else order


def new_profile(contender):
    profile = tempfile.mkdtemp(prefix=f"bench-{contender.name}-")
    for _, sub in PROFILE_DIRS:
        os.makedirs(os.path.join(profile, sub))
    return profile


def run_once(contender, url, reports, screen, settle, timeout, base_env, profile, page):
    """One start of `contender` in `profile`: a fresh one for a cold start, the one a cold
    start has just used (HTTP cache, cookies and all) for a warm start."""
    env = dict(base_env)
    for var, sub in PROFILE_DIRS:
        env[var] = os.path.join(profile, sub)
    env.update(contender.env_extra)
    argv = contender.argv_for(url, profile)
    reports.clear()
    reports.page = page
    log = open(os.path.join(profile, "log.txt"), "ab")
    screen.start()
    t_start = time.time() * 1000.0
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        report = reports.take(timeout)
        if report is None:
            log.flush()
            with open(os.path.join(profile, "log.txt"), "rb") as f:
                tail = f.read()[-2000:].decode(errors="replace")
            print(f"  {contender.name}: no report within {timeout:.0f} s; log tail:\n{tail}", file=sys.stderr)
            return None
        time.sleep(settle)
        memory = measure_tree(descendants(os.getpid()))
        # Then a text field takes the focus, and the memory is read again.
        reports.focus.set()
        focused = reports.take(timeout)
        if focused is not None:
            time.sleep(settle)
            after = measure_tree(descendants(os.getpid()))
            memory.update({"unique_focused": after["unique"], "rss_focused": after["rss"],
                           "kinds_focused": after["kinds"], "focus_taken": bool(focused.get("focused"))})
    finally:
        shown = screen.stop()
        end_tree(proc)
        log.close()
    first_request = reports.first_request
    paint = report.get("paint", {})
    fcp = paint.get("first-contentful-paint")
    fp = paint.get("first-paint", fcp)
    return {
        "request": None if first_request is None else first_request - t_start,
        "origin": report["timeOrigin"] - t_start,
        "response": report.get("responseEnd", report["timeOrigin"]) - t_start,
        "fp": None if fp is None else fp - t_start,
        "fp_reported": "first-paint" in paint,
        "fcp": None if fcp is None else fcp - t_start,
        "load": report["load"] - t_start,
        "frame2": None if report.get("frame2") is None else report["frame2"] - t_start,
        "shown": None if shown is None else shown - t_start,
        "viewport": report.get("viewport"),
        **memory,
    }


def maximize_all_windows():
    """Every window opens maximized, as ours does, so that all paint the same area."""
    config_home = os.environ.get("XDG_CONFIG_HOME")
    source = "/etc/xdg/openbox/rc.xml"
    if not config_home or not os.path.exists(source) or not shutil.which("openbox"):
        return False
    with open(source) as f:
        rc = f.read()
    rule = ('<applications><application class="*" type="normal"><maximized>yes</maximized>'
            '</application></applications>')
    start, end = rc.find("<applications>"), rc.find("</applications>")
    rc = rc[:start] + rule + rc[end + len("</applications>"):] if start >= 0 else rc.replace(
        "</openbox_config>", rule + "</openbox_config>")
    os.makedirs(os.path.join(config_home, "openbox"), exist_ok=True)
    with open(os.path.join(config_home, "openbox", "rc.xml"), "w") as f:
        f.write(rc)
    return subprocess.run(["openbox", "--reconfigure"]).returncode == 0


# ---------------------------------------------------------------------------------------------
# Figures.

def mib(value):
    return value / (1024 * 1024)


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def fmt(values, scale=lambda v: v, unit=""):
    s = summary(values)
    if s is None:
        return "n/a"
    med, lo, hi = (scale(v) for v in s)
    return f"{med:8.1f}{unit} [{lo:7.1f} – {hi:7.1f}]"


METRICS = [
    ("first request at server", "request", "ms"),
    ("navigation start", "origin", "ms"),
    ("response end", "response", "ms"),
    ("first paint", "fp", "ms"),
    ("first contentful paint", "fcp", "ms"),
    ("load event", "load", "ms"),
    ("second frame after load", "frame2", "ms"),
    ("page on screen", "shown", "ms"),
]


def print_tables(contenders, page, start):
    print()
    for c in contenders:
        runs = c.runs(page, start)
        print(f"== {c.name}, {page} page, {start} start: {len(runs)} runs; median [min – max]")
        if not runs:
            print("   no successful run")
            continue
        for label, key, unit in METRICS:
            note = ""
            if key == "fp" and not any(r["fp_reported"] for r in runs):
                note = " (no first-paint entry: first contentful paint)"
            print(f"   {label:28s} {fmt([r[key] for r in runs])} {unit}{note}")
        print(f"   {'RSS, whole tree':28s} {fmt([r['rss'] for r in runs], mib)} MiB")
        print(f"   {'PSS, whole tree':28s} {fmt([r['pss'] for r in runs], mib)} MiB")
        print(f"   {'USS, summed':28s} {fmt([r['uss'] for r in runs], mib)} MiB")
        method = runs[0]["unique_method"]
        label = "unique (distinct frames)" if method == "pagemap" else "unique (USS fallback)"
        print(f"   {label:28s} {fmt([r['unique'] for r in runs], mib)} MiB")
        print(f"   {'unique, field focused':28s} {fmt([r.get('unique_focused') for r in runs], mib)} MiB"
              f" (focus taken in {sum(1 for r in runs if r.get('focus_taken'))} of {len(runs)})")
        print(f"   {'CPU time, whole tree':28s} {fmt([r['cpu'] * 1000 for r in runs])} ms")
        print(f"   {'processes':28s} {fmt([r['processes'] for r in runs])}")
        vp = runs[0].get("viewport")
        if vp:
            print(f"   {'viewport':28s} {vp[0]}×{vp[1]} at {vp[2]}×")
        # Where the memory sits: the run with the median unique figure, by process name.
        mid = sorted(runs, key=lambda r: r["unique"])[len(runs) // 2]
        kinds = sorted(mid["kinds"].items(), key=lambda kv: -kv[1][2])
        parts = ", ".join(f"{name}×{n} {mib(priv):.0f}" for name, (n, _, priv, _) in kinds)
        print(f"   {'private MiB by process':28s} {parts}")
        parts = ", ".join(f"{name} {cpu * 1000:.0f}" for name, (_, _, _, cpu) in kinds)
        print(f"   {'CPU ms by process':28s} {parts}")
        if mid.get("kinds_focused"):
            kinds = sorted(mid["kinds_focused"].items(), key=lambda kv: -kv[1][2])
            parts = ", ".join(f"{name}×{n} {mib(priv):.0f}" for name, (n, _, priv, _) in kinds)
            print(f"   {'  … after the focus':28s} {parts}")
        print()


RATIO_KEYS = (("request", "first request"), ("fcp", "first contentful paint"), ("load", "load event"),
              ("frame2", "second frame after load"), ("shown", "page on screen"), ("unique", "unique memory"),
              ("unique_focused", "unique, field focused"), ("rss", "RSS"))


def round_ratios(ours, other, key, page, start):
    """ours / other for every round in which both ran: each pair ran back to back."""
    a, b = ours.by_round.get((page, start), {}), other.by_round.get((page, start), {})
    out = []
    for n in sorted(set(a) & set(b)):
        x, y = a[n].get(key), b[n].get(key)
        if x is not None and y:
            out.append(x / y)
    return out


def print_ratios(ours, others, targets, page, start):
    print(f"== ratios, {page} page, {start} start ({ours.name} / other): median of the per-round ratios "
          f"[min – max], and the ratio of the medians")
    for other in others:
        for key, label in RATIO_KEYS:
            per_round = round_ratios(ours, other, key, page, start)
            if not per_round:
                continue
            med = statistics.median(per_round)
            a = summary([r.get(key) for r in ours.runs(page, start)])
            b = summary([r.get(key) for r in other.runs(page, start)])
            of_medians = f"{a[0] / b[0]:5.2f}" if a and b and b[0] else "  n/a"
            target = targets.get((other.name, key))
            verdict = ""
            if target is not None:
                verdict = f"  target ≤ {target:.2f}: {'met' if med <= target else 'NOT met'}"
            print(f"   {ours.name} / {other.name:12s} {label:24s} {med:5.2f} "
                  f"[{min(per_round):4.2f} – {max(per_round):4.2f}]  medians {of_medians}{verdict}")
    print()


def print_absolute_targets(c, targets, pages):
    for page, start in ((p, s) for p in pages for s in ("cold", "warm")):
        for key, limit in targets.items():
            s = summary([r[key] for r in c.runs(page, start)])
            if s is None:
                continue
            verdict = "met" if s[0] <= limit else "NOT met"
            print(f"   {c.name} {page} page, {start} start, {key} {s[0]:.0f} ms: target ≤ {limit:.0f} ms: {verdict}")
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--program", required=True, help="the shell built on the loopback panel address")
    ap.add_argument("--port", type=int, required=True, help="the port in that panel address")
    ap.add_argument("--baseline", help="another build of the shell, run alongside as 'baseline'")
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--settle", type=float, default=3.0, help="seconds after load before memory is read")
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--only", default="", help="comma-separated names of contenders to run")
    ap.add_argument("--pages", default="small,live", help="comma-separated pages: small, live")
    args = ap.parse_args()

    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    url = f"http://127.0.0.1:{args.port}/panel.html"
    reports = Reports()
    start_server(args.port, reports)
    maximized = maximize_all_windows()
    screen = ScreenProbe()

    chromium = shutil.which("chromium")
    def chromium_argv(u, profile):
        argv = [chromium, f"--app={u}", f"--user-data-dir={os.path.join(profile, 'chromium')}",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic", "--start-maximized", "--window-position=0,0",
                "--window-size=1920,1080"]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")  # Chromium refuses to start as root otherwise
        return argv

    contenders = [Contender("ours", lambda u, p: [args.program])]
    if args.baseline:
        contenders.append(Contender("baseline", lambda u, p: [args.baseline]))
    contenders.append(Contender("MiniBrowser", lambda u, p: [MINIBROWSER, u]))
    if chromium:
        contenders.append(Contender("Chromium", chromium_argv))
    else:
        print("chromium not found: Chromium is left out", file=sys.stderr)
    if args.only:
        wanted = set(args.only.split(","))
        contenders = [c for c in contenders if c.name in wanted]

    base_env = dict(os.environ)
    # A desktop keeps Mesa's shader cache between starts; so does this benchmark, from the
    # warm-up round on, so that nobody pays for compiling shaders at every start.
    shader_cache = tempfile.mkdtemp(prefix="bench-mesa-cache-")
    base_env["MESA_SHADER_CACHE_DISABLE"] = "false"
    base_env["MESA_SHADER_CACHE_DIR"] = shader_cache
    pages = [p for p in args.pages.split(",") if p in PAGES]
    print(f"page {url} ({', '.join(pages)}); {args.rounds} rounds after one warm-up round; memory read "
          f"{args.settle:.0f} s after load and again {args.settle:.0f} s after a text field took the focus; "
          f"windows maximized by the window manager: {'yes' if maximized else 'no'}")
    for round_no in range(args.rounds + 1):
        tag = "warm-up" if round_no == 0 else f"round {round_no}/{args.rounds}"
        line = []
        for c in round_order(contenders, round_no):
            # A cold start in a fresh profile, then a warm one in the profile it has just left:
            # HTTP cache, cookies and stored data as on the second start of a day.
            for page in pages:
                profile = new_profile(c)
                try:
                    for start in ("cold", "warm"):
                        result = run_once(c, url, reports, screen, args.settle, args.timeout, base_env, profile,
                                          page)
                        if result is None:
                            line.append(f"{c.name} {page} {start} failed")
                            break
                        if round_no > 0:
                            c.by_round.setdefault((page, start), {})[round_no] = result
                        frame2 = result["frame2"]
                        line.append(f"{c.name} {page} {start} frame2 "
                                    f"{'n/a' if frame2 is None else f'{frame2:.0f}'} ms, "
                                    f"{mib(result['unique']):.0f} MiB")
                finally:
                    shutil.rmtree(profile, ignore_errors=True)
        print(f"{tag}: " + "; ".join(line), flush=True)

    shutil.rmtree(shader_cache, ignore_errors=True)
    for page in pages:
        for start in ("cold", "warm"):
            print_tables(contenders, page, start)
    by_name = {c.name: c for c in contenders}
    ours = by_name.get("ours")
    if ours:
        targets = {("MiniBrowser", "load"): 0.85, ("Chromium", "load"): 0.8, ("Chromium", "frame2"): 0.85,
                   ("Chromium", "shown"): 1.0, ("MiniBrowser", "unique"): 0.9, ("Chromium", "unique"): 0.62,
                   ("Chromium", "unique_focused"): 0.72}
        for page in pages:
            for start in ("cold", "warm"):
                print_ratios(ours, [c for c in contenders if c is not ours], targets, page, start)
        baseline = by_name.get("baseline")
        if baseline:
            for page in pages:
                for start in ("cold", "warm"):
                    print_ratios(baseline, [c for c in contenders if c.name in ("MiniBrowser", "Chromium")],
                                 targets, page, start)
        print("== absolute targets")
        print_absolute_targets(ours, {"request": 200.0}, pages)
    if contenders and pages and contenders[0].runs(pages[0], "cold"):
        method = contenders[0].runs(pages[0], "cold")[0]["unique_method"]
        print("unique memory counted as " + ("distinct physical pages over the tree (pagemap)"
              if method == "pagemap" else "the sum of each process's private pages (USS): "
              "physical frame numbers are not readable here"))


if __name__ == "__main__":
    main()
