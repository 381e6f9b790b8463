#!/usr/bin/env python3
"""Writes GuidBase64Fixtures.tsv: random byte strings and their radix-64 texts.

Expected values: Python's base64.b64encode, its standard alphabet mapped onto
the engine's (A-Z a-z 0-9 + / -> 0-9 A-Z a-z { }), padding unchanged.
Run: python3 GuidMakeFixtures.py > GuidBase64Fixtures.tsv
"""
import base64
import random
import sys

STD = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
ENG = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{}'
table = str.maketrans(STD, ENG)
rng = random.Random(4242)
sys.stdout.write('# bytes (hex)\tradix-64 text\n')
sys.stdout.write('# expected: Python %d.%d base64.b64encode with the alphabet mapped\n' % sys.version_info[:2])
for n in list(range(0, 8)) + [16] * 12 + [rng.randint(9, 60) for _ in range(20)]:
    data = bytes(rng.randrange(256) for _ in range(n))
    sys.stdout.write('%s\t%s\n' % (data.hex().upper(), base64.b64encode(data).decode().translate(table)))
