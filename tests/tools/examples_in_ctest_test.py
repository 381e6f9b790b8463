#!/usr/bin/env python3
"""Every example script (examples/**/*.sh with a #! line; the others are
set-up files the scripts source) is the command of a CTest test, so that none
can rot unnoticed. Arguments: the source folder, the build folder
and the ctest program; the tests are read from `ctest --show-only=json-v1`."""
import json
import pathlib
import subprocess
import sys

source, build, ctest = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
commands = [" ".join(t.get("command", [])) for t in json.loads(listing.stdout).get("tests", [])]
missing = []
for script in sorted((source / "examples").rglob("*.sh")):
    if not script.read_text(errors="replace").startswith("#!"):
        continue
    if not any(str(script) in c for c in commands):
        missing.append(str(script.relative_to(source)))
if missing:
    print("example scripts no CTest test runs:\n  " + "\n  ".join(missing))
    sys.exit(1)
print("every example script is run by a CTest test")
