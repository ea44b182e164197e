#!/usr/bin/env python3
"""Checks the direction of includes: shell/ knows nothing of the product, each of its
folders includes only itself and the folders below it, and the toolkit-free layers include
no toolkit header. An include with a ".." in it is refused everywhere: a path relative to
the including file reaches any folder, whatever the include roots allow. Prints every
include that runs the wrong way.
    check_layers.py TOP"""
import pathlib
import re
import sys

LAYERS = ["core", "permissions", "channel", "browser", "runtime"]
TOOLKIT_FREE = {"core", "permissions"}
# What a layer may use besides the layers below it; browser stands beside channel.
NOT_BELOW = {"browser": {"channel"}}
PRODUCT = ["app", "config", "bridge", "speech", "update", "assets", "icons"]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)

root = pathlib.Path(sys.argv[1])
problems = []
SOURCE_FOLDERS = ["shell", "tests", "fuzz", "bench"] + PRODUCT
for folder in SOURCE_FOLDERS:
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in {".h", ".cpp", ".c"}:
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if ".." in pathlib.PurePosixPath(included).parts:
                problems.append(f"{path.relative_to(root)}: {included} (a relative path up the tree)")

for path in sorted((root / "shell").rglob("*")):
    if path.suffix not in {".h", ".cpp"}:
        continue
    parts = path.relative_to(root / "shell").parts
    layer = parts[0]
    if layer not in LAYERS:
        continue  # the shell's tests may use any layer
    rank = LAYERS.index(layer)
    for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
        where = f"{path.relative_to(root)}: {included}"
        if included.split("/")[0] in PRODUCT:
            problems.append(f"{where} (the shell includes the product)")
            continue
        if layer in TOOLKIT_FREE and re.match(r"(gtk|gdk|webkit2|jsc|libsoup)/", included):
            problems.append(f"{where} (a toolkit header in a toolkit-free layer)")
        match = re.match(r"shell/([^/]+)/", included)
        if not match:
            continue
        target = match.group(1)
        if target not in LAYERS:
            problems.append(f"{where} (not a layer)")
        elif LAYERS.index(target) > rank or target in NOT_BELOW.get(layer, set()):
            problems.append(f"{where} (runs up from {layer} to {target})")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
