#!/usr/bin/env python3
"""Writes UtfFixtures.tsv: random texts (with lone surrogates and stray bytes)
and their conversions as Python's codecs compute them.

Expected values: Python codecs 'utf-8' and 'utf-16-le' with 'surrogatepass';
a stray byte that cannot start a UTF-8 sequence decodes to U+FFFD (one per byte).
Run: python3 UtfMakeFixtures.py > UtfFixtures.tsv
"""
import codecs
import random
import sys


def stray_or_surrogate(err):
    b = err.object
    s = err.start
    # a three-byte encoded surrogate passes through as that code unit
    if s + 3 <= len(b) and b[s] == 0xED and 0xA0 <= b[s + 1] <= 0xBF and 0x80 <= b[s + 2] <= 0xBF:
        return (b[s:s + 3].decode('utf-8', 'surrogatepass'), s + 3)
    return ('\ufffd', s + 1)


codecs.register_error('strayfffd', stray_or_surrogate)

rng = random.Random(20261217)


def rand_cp(allow_surrogates):
    r = rng.random()
    if r < 0.35:
        return rng.randint(0x20, 0x7E)
    if r < 0.5:
        return rng.randint(0x80, 0x7FF)
    if r < 0.7:
        cp = rng.randint(0x800, 0xFFFF)
    elif r < 0.85:
        cp = rng.randint(0x10000, 0x10FFFF)
    else:
        cp = rng.randint(0xD800, 0xDFFF) if allow_surrogates else rng.randint(0x800, 0xD7FF)
    if not allow_surrogates and 0xD800 <= cp <= 0xDFFF:
        cp = 0xE000 + (cp - 0xD800)
    if cp == 0:
        cp = 1
    return cp


def hexs(data, width):
    return ' '.join('%0*X' % (width, x) for x in data)


def utf16_units(text):
    raw = text.encode('utf-16-le', 'surrogatepass')
    return [raw[i] | (raw[i + 1] << 8) for i in range(0, len(raw), 2)]


out = sys.stdout
out.write('# kind\tinput\texpected (hex; UTF-32: 8 digits, UTF-16: 4, UTF-8: 2)\n')
out.write('# expected: Python %d.%d codecs utf-8 / utf-16-le with surrogatepass, stray bytes -> U+FFFD\n'
          % sys.version_info[:2])
for i in range(60):
    n = rng.randint(0, 40)
    cps = [rand_cp(True) for _ in range(n)]
    # UTF-32 -> UTF-8 and UTF-16
    text = ''.join(chr(c) for c in cps)
    out.write('u32_u8\t%s\t%s\n' % (hexs(cps, 8), hexs(text.encode('utf-8', 'surrogatepass'), 2)))
    out.write('u32_u16\t%s\t%s\n' % (hexs(cps, 8), hexs(utf16_units(text), 4)))
    # UTF-16 (random units, lone surrogates included, not ending in a high one) -> UTF-8 and UTF-32
    units = utf16_units(text)
    while units and 0xD800 <= units[-1] <= 0xDBFF:
        units.pop()
    s16 = bytes(b for u in units for b in (u & 0xFF, u >> 8)).decode('utf-16-le', 'surrogatepass')
    out.write('u16_u8\t%s\t%s\n' % (hexs(units, 4), hexs(s16.encode('utf-8', 'surrogatepass'), 2)))
    out.write('u16_u32\t%s\t%s\n' % (hexs(units, 4), hexs([ord(c) for c in s16], 8)))
    # UTF-8 with stray bytes between whole characters -> UTF-32 and UTF-16
    pieces = []
    for c in cps:
        pieces.append(chr(c).encode('utf-8', 'surrogatepass'))
        if rng.random() < 0.15:
            pieces.append(bytes([rng.choice([0x80, 0x9F, 0xA5, 0xBF, 0xFE, 0xFF])]))
    b8 = b''.join(pieces)
    dec = b8.decode('utf-8', 'strayfffd')
    out.write('u8_u32\t%s\t%s\n' % (hexs(b8, 2), hexs([ord(c) for c in dec], 8)))
    out.write('u8_u16\t%s\t%s\n' % (hexs(b8, 2), hexs(utf16_units(dec), 4)))
