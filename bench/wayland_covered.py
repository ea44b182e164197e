#!/usr/bin/python3
"""CPU of the shell's process tree on the live panel page under a Wayland compositor, with its
window shown, then fully covered by an opaque fullscreen GTK window, then shown again; under mutter also
minimized (Super+H) and restored (Alt+Tab), keys sent through mutter's remote-desktop
interface. Figures only.

  bench/wayland_covered.py --program BUILD/bin/korvi-waste-management --port P [--baseline PROGRAM]
      [--compositor weston|mutter] [--quiet S] [--settle S]

The program must be built on http://127.0.0.1:P/panel.html. The compositor runs headless on a
socket of its own; nothing else of the desktop is needed (mutter gets a session bus of its own
when there is none).
"""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import idle  # noqa: E402
import startup  # noqa: E402


def start_compositor(kind, runtime_dir, socket):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
    env.pop("DISPLAY", None)
    if kind == "weston":
        argv = ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--width=1280", "--height=800",
                "--idle-time=0"]
    else:
        argv = ["mutter", "--headless", "--wayland", "--no-x11", "--wayland-display", socket,
                "--virtual-monitor", "1280x800"]
    log = open(os.path.join(runtime_dir, f"{kind}.log"), "wb")
    proc = subprocess.Popen(argv, env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not os.path.exists(os.path.join(runtime_dir, socket)) and time.monotonic() < deadline:
        time.sleep(0.1)
    return proc


class RemoteKeys:
    """Key presses through mutter's remote-desktop interface, as a keyboard would give them."""

    def __init__(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        self.GLib = GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        deadline = time.monotonic() + 20
        while True:
            try:
                self.session = self._call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                                          "CreateSession", None, "(o)").unpack()[0]
                break
            except Exception:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self._call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", "Start")

    def _call(self, path, iface, method, args=None, reply=None):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
                                  self.GLib.VariantType(reply) if reply else None, 0, 5000, None)

    def chord(self, *keysyms):
        for down in (True, False):
            for keysym in (keysyms if down else reversed(keysyms)):
                self._call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
                           self.GLib.Variant("(ub)", (keysym, down)))


SUPER_L, ALT_L, TAB, KEY_H = 0xffeb, 0xffe9, 0xff09, 0x68


# An opaque fullscreen window of another client, as an application's window on top is. (The
# surface of weston-fullscreen is not opaque, and compositors draw what is under it.)
COVER = """
import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk
window = Gtk.Window()
window.fullscreen()
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
"""


def tree_cpu(pid):
    return sum(startup.cpu_seconds(p) for p in [pid] + startup.descendants(pid))


def quiet_share(pid, seconds):
    before, t0 = tree_cpu(pid), time.monotonic()
    time.sleep(seconds)
    return (tree_cpu(pid) - before) / (time.monotonic() - t0)


def run(name, program, url_port, env, args):
    profile = tempfile.mkdtemp(prefix=f"wl-{name}-")
    for var, sub in startup.PROFILE_DIRS:
        os.makedirs(os.path.join(profile, sub), exist_ok=True)
        env[var] = os.path.join(profile, sub)
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(args.settle)
        shown = quiet_share(proc.pid, args.quiet)
        cover = subprocess.Popen(["/usr/bin/python3", "-c", COVER], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        time.sleep(2)
        covered = quiet_share(proc.pid, args.quiet)
        cover.terminate()
        cover.wait()
        time.sleep(2)
        again = quiet_share(proc.pid, args.quiet)
        minimized = restored = None
        if args.compositor == "mutter":
            keys = RemoteKeys()
            keys.chord(SUPER_L, KEY_H)  # mutter's "minimize"
            time.sleep(2)
            minimized = quiet_share(proc.pid, args.quiet)
            keys.chord(ALT_L, TAB)  # back to the window
            time.sleep(2)
            restored = quiet_share(proc.pid, args.quiet)
    finally:
        startup.end_tree(proc)
        shutil.rmtree(profile, ignore_errors=True)
    return shown, covered, again, minimized, restored


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--program", required=True)
    ap.add_argument("--baseline")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--compositor", default="weston", choices=("weston", "mutter"))
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--quiet", type=float, default=10.0)
    ap.add_argument("--settle", type=float, default=8.0)
    args = ap.parse_args()
    if args.compositor == "mutter" and not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)

    for tool in (args.compositor,):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: apt-get install {tool}")
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(startup.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    idle.start_server(args.port)
    contenders = [("ours", args.program)] + ([("baseline", args.baseline)] if args.baseline else [])
    print(f"{args.compositor} headless; live panel; CPU of the whole tree as a share of one core over "
          f"{args.quiet:.0f} s, {args.settle:.0f} s after start; a compositor of its own for every run", flush=True)
    for round_no in range(args.rounds):
        for name, program in contenders:
            runtime_dir = tempfile.mkdtemp(prefix="wl-runtime-")
            os.chmod(runtime_dir, 0o700)
            socket = "wl-bench"
            compositor = start_compositor(args.compositor, runtime_dir, socket)
            env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, WAYLAND_DISPLAY=socket, GDK_BACKEND="wayland")
            env.pop("DISPLAY", None)
            try:
                shown, covered, again, minimized, restored = run(name, program, args.port, env, args)
            finally:
                compositor.terminate()
                compositor.wait()
                shutil.rmtree(runtime_dir, ignore_errors=True)
            line = (f"round {round_no + 1}: {name:9s} shown {shown * 100:5.1f} %  covered {covered * 100:5.1f} %"
                    f"  shown again {again * 100:5.1f} %")
            if minimized is not None:
                line += f"  minimized {minimized * 100:5.1f} %  restored {restored * 100:5.1f} %"
            print(line, flush=True)

if __name__ == "__main__":
    main()
