#!/usr/bin/env bash
# Runs the planning wrapper's examples through the command-line host, on the
# stand-in kernels the tests build (the real planning kernel is not part of
# this project). Arguments: the build folder (default: build) and the kernel
# folder (default: <build>/kernels).
#   examples/planning/run.sh /path/to/build
set -euo pipefail
B="${1:-build}"
HERE="$(cd "$(dirname "$0")" && pwd)"
Z="$B/bin/zfncall"
LIB="$B/lib/libzfnzamoxi_wrapper.so"
# Where the kernels are, which schema holds the planning data, and that the
# calling user may act as its owner.
export ZFN_KERNEL_DIR="${2:-$B/kernels}"
export ZFN_PLANNING_OWNER=PLANDATA
export ZFN_PLANNING_USER=PLANNER
export ZFN_PLANNING_GRANTS=PLANNER=PLANDATA
run() {
  echo "== $*"
  "$Z" call "$LIB" "$@"
}
cd "$HERE"
# The test package copies an integer column (no user switch).
run TEST_INTEGER_COPY --in InputTable=integers.csv
# The basis package echoes a text column, as the owner of the planning data.
run ECHO --in InputTable=texts.csv
# Version numbers: return code and five scalar outputs, ET_RC and ET_VERSION.
ZFN_STANDIN_KERNEL=rc=0 run APS_COM_VERSION_GET --in IS_COM_PARAMS=com_params.csv --scalar IV_GET_ET_VERSION=1
