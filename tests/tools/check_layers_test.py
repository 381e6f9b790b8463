#!/usr/bin/env python3
"""The layer check passes on the tree and on a clean fixture, and fails, naming
the file, line and rule, on fixtures with a planted forbidden include."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', '..', 'scripts', 'check-layers')
FIX = os.path.join(HERE, 'layers_fixture')


def run(*args):
    p = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


failures = []


def expect(name, args, code, needles):
    rc, out = run(*args)
    if rc != code or any(n not in out for n in needles):
        failures.append(f'{name}: exit {rc} (expected {code}); output:\n{out}')


expect('tree', [], 0, ['check-layers: ok'])
expect('clean fixture', ['--root', os.path.join(FIX, 'clean')], 0, ['check-layers: ok'])
expect('kit includes an algorithm', ['--root', os.path.join(FIX, 'planted')], 1,
       ['analytics/Utilities/Kit/Kit.h:3: includes analytics/Classification/Foo/Foo.h',
        'analytics:kit:Utilities/Kit may not include analytics:alg:Classification/Foo'])
expect('algorithm folder cycle', ['--root', os.path.join(FIX, 'cycle')], 1,
       ['folder cycle: analytics:alg:Classification/Bar <-> analytics:alg:Classification/Foo'])
expect('room cycle without a folder cycle', ['--root', os.path.join(FIX, 'roomcycle')], 1,
       ['room cycle: analytics:DataPreProcessing <-> analytics:Statistics',
        'analytics/DataPreProcessing/Scaling/Scaling.h:2: includes analytics/Statistics/Tables/Tables.h',
        'analytics/Statistics/Tests/Tests.h:2: includes analytics/DataPreProcessing/Pca/Pca.h'])
expect('kit named like a family', ['--root', os.path.join(FIX, 'kitname')], 1,
       ['kit folder analytics/Utilities/Foo shares its name with the algorithm folder analytics/Classification/Foo'])
expect('plug-in includes another plug-in', ['--root', os.path.join(FIX, 'crosslib')], 1,
       ['business/frame/x.h:2: includes analytics/services/svc.h', 'business may not include analytics'])

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
