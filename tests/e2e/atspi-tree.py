#!/usr/bin/python3
"""Prints the accessibility tree of one process as a screen reader sees it: one JSON
object a line with the node's path, role, name, description and states, read through the
accessibility bus (AT-SPI), never through the toolkit's widgets.

    atspi-tree.py PID
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_NODES = 5000


def walk(node, path, out):
    if node is None or len(out) >= MAX_NODES:
        return
    try:
        states = [Atspi.StateType(s).value_nick for s in node.get_state_set().get_states()]
        attributes = node.get_attributes() or {}
        out.append({
            "path": path,
            "role": node.get_role_name(),
            "name": node.get_name() or "",
            "description": node.get_description() or "",
            "states": states,
            "live": attributes.get("container-live", attributes.get("live", "")),
        })
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return  # the node went away while it was read
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        walk(child, f"{path}/{i}", out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_process_id() == pid:
            nodes = []
            walk(application, str(i), nodes)
            for node in nodes:
                print(json.dumps(node, ensure_ascii=False))
            return 0
    print(f"no application with pid {pid} on the accessibility bus", file=sys.stderr)
    return 3


if __name__ == "__main__":
    sys.exit(main())
