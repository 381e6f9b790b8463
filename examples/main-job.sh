#!/usr/bin/env bash
# The main job on the bundled example data; argument: the build folder.
set -euo pipefail
B="${1:-build}"
"$B/bin/zfncall" list "$B/lib/libzfnkib.so" | head -n 20
