#!/usr/bin/env python3
"""Checks that the dynamic symbols of the analytics library hold exactly one
<NAME>__Wrapper per catalogue entry and no other wrapper.
Usage: WrapperExports.py <libzfnkib.so> <kib_catalogue.json>"""
import json
import subprocess
import sys

lib, data = sys.argv[1], sys.argv[2]
names = [e['name'] for e in json.load(open(data, encoding='utf-8'))]
out = subprocess.run(['nm', '-D', '--defined-only', lib], check=True, capture_output=True, text=True).stdout
wrappers = [line.split()[-1] for line in out.splitlines() if line.split() and line.split()[-1].endswith('__Wrapper')]
problems = []
if len(names) != 381:
    problems.append('catalogue has %d entries' % len(names))
if len(wrappers) != 381:
    problems.append('%d __Wrapper symbols exported' % len(wrappers))
missing = sorted(set(n + '__Wrapper' for n in names) - set(wrappers))
extra = sorted(set(wrappers) - set(n + '__Wrapper' for n in names))
if missing:
    problems.append('missing: ' + ', '.join(missing[:10]))
if extra:
    problems.append('unexpected: ' + ', '.join(extra[:10]))
for sym in ('CreateZFNClassFactory', 'IntrospectZFN', 'IntrospectZFNType', 'GetBuildVersionString',
            'Set_IncrementExecutionCount_Callback', 'IntrospectAppFunc'):
    if not any(line.split()[-1] == sym for line in out.splitlines() if line.split()):
        problems.append('export missing: ' + sym)
if problems:
    print('\n'.join(problems))
    sys.exit(1)
print('381 wrappers exported, matching the catalogue')
