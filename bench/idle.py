#!/usr/bin/python3
"""Idle CPU and memory over time of the shell against MiniBrowser and Chromium --app.

Runs inside a display (bench/idle.sh brings one up). The page is a "live panel": a clock
updated every second, a small CSS spinner, a fetch every 5 s and some DOM churn. For every
round each browser in turn opens it; after it settles, the CPU time of its whole process
tree is read over a quiet period with the window visible, then again with it minimized.
Then all browsers run side by side and the resident memory of each tree is read at the
checkpoints, by process kind, with the growth per hour between checkpoints. Figures only.
"""

import argparse
import ctypes
import http.server
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup  # noqa: E402  (process trees, memory, ending trees, contenders' command lines)

LIVE_PANEL = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Live panel</title>
<style>
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; background: #f9fafb; color: #111827; }
header { display: flex; align-items: center; gap: 12px; padding: 12px 20px; background: #2e7d32; color: #fff; }
.spinner { width: 16px; height: 16px; border: 3px solid rgba(255,255,255,.35); border-top-color: #fff;
           border-radius: 50%; animation: spin 1s linear infinite; }
@keyframes spin { to { transform: rotate(360deg); } }
#clock { font-variant-numeric: tabular-nums; margin-left: auto; }
main { padding: 20px; display: grid; grid-template-columns: repeat(4, 1fr); gap: 12px; }
.card { background: #fff; border: 1px solid #e5e7eb; border-radius: 8px; padding: 12px; }
ul { margin: 0; padding-left: 18px; }
</style></head>
<body>
<header><div class="spinner"></div><h1 style="font-size:18px;margin:0">Collections today</h1><span id="clock"></span></header>
<main>
  <div class="card"><b>Trucks out</b><div id="trucks">0</div></div>
  <div class="card"><b>Last sync</b><div id="sync">never</div></div>
  <div class="card"><b>Events</b><ul id="events"></ul></div>
  <div class="card"><b>Tonnes</b><div id="tonnes">0</div></div>
</main>
<script>
const clock = document.getElementById('clock');
setInterval(() => { clock.textContent = new Date().toLocaleTimeString(); }, 1000);
setInterval(async () => {
  const r = await fetch('/tick?' + Date.now());
  const data = await r.json();
  document.getElementById('sync').textContent = new Date(data.at * 1000).toLocaleTimeString();
  document.getElementById('trucks').textContent = data.trucks;
}, 5000);
let n = 0;
setInterval(() => {
  const list = document.getElementById('events');
  const item = document.createElement('li');
  item.textContent = 'event ' + (++n);
  list.prepend(item);
  while (list.children.length > 8) list.lastChild.remove();
  document.getElementById('tonnes').textContent = (n * 0.37).toFixed(2);
}, 2000);
</script>
</body></html>
"""


# Parts of the live panel left out, to tell where idle CPU goes: "spinner", "clock", "churn".
LEFT_OUT = set()


def page_text():
    text = LIVE_PANEL
    if "spinner" in LEFT_OUT:
        text = text.replace('<div class="spinner"></div>', "")
    if "clock" in LEFT_OUT:
        text = text.replace("setInterval(() => { clock.textContent", "void (() => { clock.textContent")
    if "churn" in LEFT_OUT:
        text = text.replace("}, 2000);", "}, 2000000);").replace("}, 5000);", "}, 5000000);")
    return text


class Handler(http.server.BaseHTTPRequestHandler):
    loads = 0

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/tick"):
            body = ('{"at": %d, "trucks": %d}' % (time.time(), int(time.time()) % 40)).encode()
            kind = "application/json"
        else:
            Handler.loads += 1
            body = page_text().encode()
            kind = "text/html; charset=utf-8"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True  # the previous run's connections may still linger


def start_server(port):
    server = Server(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()


def tree_of(proc):
    return [proc.pid] + startup.descendants(proc.pid)


def tree_cpu(pids):
    return sum(startup.cpu_seconds(pid) for pid in pids)


def cpu_by_kind(pids):
    kinds = {}
    for pid in pids:
        kinds[startup.comm(pid)] = kinds.get(startup.comm(pid), 0.0) + startup.cpu_seconds(pid)
    return kinds


def windows_of(pids):
    """The X windows whose _NET_WM_PID is in `pids`."""
    found = []
    for pid in pids:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True).stdout.split()
        found.extend(out)
    return found


def launch(contender, url, base_env):
    profile = tempfile.mkdtemp(prefix=f"idle-{contender.name}-")
    env = dict(base_env)
    env.update(contender.env_extra)
    env["HOME"] = profile
    env["XDG_DATA_HOME"] = os.path.join(profile, "data")
    env["XDG_CACHE_HOME"] = os.path.join(profile, "cache")
    env["XDG_CONFIG_HOME"] = os.path.join(profile, "config")
    before = Handler.loads
    proc = subprocess.Popen(contender.argv_for(url, profile), env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while Handler.loads == before and time.monotonic() < deadline:
        time.sleep(0.1)
    return proc, profile


def cpu_by_thread(pids):
    """CPU seconds per "process: thread" name; the threads tell which part of the engine works
    (a process's main thread carries the process's own name)."""
    threads = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            key = f"{startup.comm(pid)}: {startup.comm(f'{pid}/task/{tid}')}"
            threads[key] = threads.get(key, 0.0) + startup.cpu_seconds(f"{pid}/task/{tid}")
    return threads


def quiet_cpu(proc, seconds):
    """Share of one core used by the tree over `seconds`, and its splits by process kind and by
    thread."""
    pids = tree_of(proc)
    start, kinds0, threads0 = tree_cpu(pids), cpu_by_kind(pids), cpu_by_thread(pids)
    time.sleep(seconds)
    pids = tree_of(proc)
    kinds1, threads1 = cpu_by_kind(pids), cpu_by_thread(pids)
    split = {k: (kinds1.get(k, 0) - kinds0.get(k, 0)) / seconds for k in kinds1}
    by_thread = {k: (threads1.get(k, 0) - threads0.get(k, 0)) / seconds for k in threads1}
    return (tree_cpu(pids) - start) / seconds, split, by_thread


def cpu_round(contender, url, args, base_env):
    proc, profile = launch(contender, url, base_env)
    try:
        time.sleep(args.settle)
        visible, visible_split, visible_threads = quiet_cpu(proc, args.quiet)
        windows = windows_of(tree_of(proc))
        for window in windows:
            subprocess.run(["xdotool", "windowminimize", window], capture_output=True)
        time.sleep(2)
        minimized, minimized_split, _ = quiet_cpu(proc, args.quiet)
        return {"visible": visible, "minimized": minimized, "visible_split": visible_split,
                "visible_threads": visible_threads,
                "minimized_split": minimized_split, "windows": len(windows)}
    finally:
        startup.end_tree(proc)
        shutil.rmtree(profile, ignore_errors=True)


def percent(value):
    return f"{100 * value:5.1f}%"


def print_cpu_medians(results):
    print("\nmedian CPU over the rounds")
    med = {}
    for name, runs in results.items():
        vis = sorted(r["visible"] for r in runs)[len(runs) // 2]
        mini = sorted(r["minimized"] for r in runs)[len(runs) // 2]
        med[name] = (vis, mini)
        print(f"  {name:12s} visible {percent(vis)}  minimized {percent(mini)}")
    if "ours" in med and "Chromium" in med and med["Chromium"][0] > 0:
        print(f"  ours/Chromium visible {med['ours'][0] / med['Chromium'][0]:.2f} (goal <= 0.6), "
              f"minimized {med['ours'][1] / max(med['Chromium'][1], 1e-9):.2f} (goal <= 1)")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--program", required=True, help="the shell built on the loopback panel address")
    ap.add_argument("--port", type=int, required=True, help="the port in that panel address")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--settle", type=float, default=10.0, help="seconds after load before measuring")
    ap.add_argument("--quiet", type=float, default=60.0, help="seconds of each CPU measurement")
    ap.add_argument("--checkpoints", default="60,600,1800", help="seconds at which memory is read")
    ap.add_argument("--only", default="", help="comma-separated names of contenders to run")
    ap.add_argument("--baseline", help="another build of the shell on the same panel address, run alongside")
    ap.add_argument("--trace", default="", help="file to which the memory of every process kind is added each minute")
    ap.add_argument("--leave-out", default="", help="comma-separated parts of the page left out: spinner,clock,churn")
    args = ap.parse_args()
    LEFT_OUT.update(x for x in args.leave_out.split(",") if x)

    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(startup.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    url = f"http://127.0.0.1:{args.port}/panel.html"
    start_server(args.port)

    chromium = shutil.which("chromium")

    def chromium_argv(u, profile):
        argv = [chromium, f"--app={u}", f"--user-data-dir={os.path.join(profile, 'chromium')}",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--window-size=1280,800"]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")
        return argv

    contenders = [startup.Contender("ours", lambda u, p: [args.program])]
    if args.baseline:
        contenders.append(startup.Contender("baseline", lambda u, p: [args.baseline]))
    contenders.append(startup.Contender("MiniBrowser", lambda u, p: [startup.MINIBROWSER, u]))
    if chromium:
        contenders.append(startup.Contender("Chromium", chromium_argv))
    if args.only:
        wanted = set(args.only.split(","))
        contenders = [c for c in contenders if c.name in wanted]
    base_env = dict(os.environ)

    print(f"live panel {url}; {args.rounds} rounds; {args.quiet:.0f} s quiet periods after {args.settle:.0f} s; "
          "CPU as a share of one core, whole process tree", flush=True)
    results = {c.name: [] for c in contenders}
    for round_no in range(args.rounds):
        for c in startup.round_order(contenders, round_no):
            r = cpu_round(c, url, args, base_env)
            results[c.name].append(r)
            print(f"round {round_no + 1}: {c.name:12s} visible {percent(r['visible'])}  "
                  f"minimized {percent(r['minimized'])}  (windows minimized: {r['windows']})", flush=True)
            top = sorted(r["visible_split"].items(), key=lambda kv: -kv[1])[:4]
            print("    visible by process: " + ", ".join(f"{k} {percent(v).strip()}" for k, v in top), flush=True)
            top = [kv for kv in sorted(r["visible_threads"].items(), key=lambda kv: -kv[1])[:5] if kv[1] >= 0.001]
            print("    visible by thread:  " + ", ".join(f"{k} {percent(v).strip()}" for k, v in top), flush=True)

    if args.rounds > 0:
        print_cpu_medians(results)

    checkpoints = [float(x) for x in args.checkpoints.split(",") if x]
    if checkpoints:
        memory_over_time(contenders, url, base_env, checkpoints, args.trace)


def tree_memory(pids):
    """Resident, private (unique to the process) and anonymous memory of every process of a
    tree, summed by process kind (its command name), and over the whole tree."""
    kinds = {}
    for pid in pids:
        r = startup.rollup(pid)
        if not r:
            continue
        k = kinds.setdefault(startup.comm(pid), {"n": 0, "rss": 0, "private": 0, "anon": 0, "pss": 0, "cpu": 0.0})
        k["cpu"] += startup.cpu_seconds(pid)
        k["n"] += 1
        k["rss"] += r.get("Rss", 0)
        k["pss"] += r.get("Pss", 0)
        k["private"] += r.get("Private_Clean", 0) + r.get("Private_Dirty", 0)
        k["anon"] += r.get("Anonymous", 0)
    total = {f: sum(k[f] for k in kinds.values()) for f in ("n", "rss", "private", "anon", "pss")}
    return total, kinds


def growth(a, b, seconds):
    return startup.mib(b - a) * 3600 / seconds


def memory_over_time(contenders, url, base_env, checkpoints, trace_path):
    """All browsers side by side; memory of each tree and of each process kind at the
    checkpoints, and the growth per hour between consecutive checkpoints."""
    print(f"\nresident memory of each tree, all running side by side, at {','.join(f'{c:.0f}' for c in checkpoints)} s"
          " (RSS; private = pages of that process alone; anon = anonymous)", flush=True)
    running = [(c, *launch(c, url, base_env)) for c in contenders]
    started = time.monotonic()
    readings = {c.name: [] for c in contenders}
    trace = open(trace_path, "a") if trace_path else None
    try:
        samples = sorted(set(checkpoints) | (set(range(60, int(max(checkpoints)), 60)) if trace else set()))
        for point in samples:
            time.sleep(max(0.0, started + point - time.monotonic()))
            for c, proc, _ in running:
                total, kinds = tree_memory(tree_of(proc))
                if trace:
                    for kind, k in sorted(kinds.items()):
                        trace.write(f"{point:.0f} {c.name} {kind} n={k['n']} rss={k['rss'] >> 10} "
                                    f"private={k['private'] >> 10} anon={k['anon'] >> 10} kB cpu={k['cpu']:.1f} s\n")
                    trace.flush()
                if point in checkpoints:
                    readings[c.name].append((point, total, kinds))
            if point not in checkpoints:
                continue
            print(f"  at {point:6.0f} s:", flush=True)
            for name, r in readings.items():
                _, total, kinds = r[-1]
                print(f"    {name:12s} RSS {startup.mib(total['rss']):5.0f} MiB  private {startup.mib(total['private']):5.0f}"
                      f"  PSS {startup.mib(total['pss']):5.0f}  ({total['n']} processes)", flush=True)
                for kind, k in sorted(kinds.items(), key=lambda kv: -kv[1]["rss"])[:5]:
                    print(f"      {kind:16s} x{k['n']:<2d} RSS {startup.mib(k['rss']):5.0f}  private "
                          f"{startup.mib(k['private']):5.0f}  anon {startup.mib(k['anon']):5.0f}", flush=True)
    finally:
        if trace:
            trace.close()
        for c, proc, profile in running:
            startup.end_tree(proc)
            shutil.rmtree(profile, ignore_errors=True)
    print("\ngrowth per hour between checkpoints (MiB/h; goal: tree RSS <= 5 after the first ten minutes)")
    for name, r in readings.items():
        for (t0, tot0, k0), (t1, tot1, k1) in zip(r, r[1:]):
            span = t1 - t0
            line = (f"  {name:12s} {t0:5.0f}-{t1:5.0f} s: tree RSS {growth(tot0['rss'], tot1['rss'], span):+7.1f}"
                    f" private {growth(tot0['private'], tot1['private'], span):+7.1f}")
            parts = [f"{kind} {growth(k0.get(kind, {}).get('private', 0), k['private'], span):+.1f}"
                     for kind, k in sorted(k1.items(), key=lambda kv: -kv[1]["rss"])[:4]]
            print(line + "  | private by process: " + ", ".join(parts), flush=True)

if __name__ == "__main__":
    main()
