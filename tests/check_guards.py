#!/usr/bin/env python3
"""The guards guard: a fault planted where the guards must see it is reported.
  - an include that climbs out of its folder with ".." fails the layer check;
  - a fault in a header two folders deep under shell/ is reported by clang-tidy with the
    project's own configuration.
    check_guards.py TOP CLANG_TIDY"""
import pathlib
import subprocess
import sys
import tempfile

top = pathlib.Path(sys.argv[1]).resolve()
clang_tidy = sys.argv[2]
failures = []

with tempfile.TemporaryDirectory() as work:
    tree = pathlib.Path(work)
    for folder in ["shell/core", "shell/channel", "shell/browser/pages"]:
        (tree / folder).mkdir(parents=True)
    (tree / "shell/channel/names.h").write_text("#pragma once\n")
    (tree / "shell/browser/pages/planted.cpp").write_text('#include "../../channel/names.h"\n')
    layers = subprocess.run([sys.executable, str(top / "tests/check_layers.py"), str(tree)],
                            capture_output=True, text=True)
    if layers.returncode == 0 or "../../channel/names.h" not in layers.stdout:
        failures.append(f"the layer check let a '..' include through: {layers.stdout!r}")

    # A class that owns something by hand and can still be copied.
    (tree / "shell/browser/pages/planted.h").write_text(
        "#pragma once\nclass Planted {\n public:\n  Planted();\n  ~Planted();\n  int* data_;\n};\n")
    (tree / "shell/browser/pages/planted.cpp").write_text(
        '#include "planted.h"\nPlanted::Planted() : data_(new int(1)) {}\nPlanted::~Planted() { delete data_; }\n')
    tidy = subprocess.run([clang_tidy, f"--config-file={top / '.clang-tidy'}", "--quiet",
                           str(tree / "shell/browser/pages/planted.cpp"), "--", "-std=c++20"],
                          capture_output=True, text=True)
    if "planted.h" not in tidy.stdout or "special-member-functions" not in tidy.stdout:
        failures.append(f"clang-tidy did not report the nested header: {tidy.stdout!r} {tidy.stderr!r}")

for failure in failures:
    print(failure)
print("guards hold" if not failures else "guards fail")
sys.exit(1 if failures else 0)
