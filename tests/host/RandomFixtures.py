#!/usr/bin/python3
"""Independent reference streams for the host's random generators.

Prints the fixture values used by RandomTest.cpp. Each generator is written
from its stated recurrence, separately from the C++ code:
  rng_mt : MT19937 twist/tempering, seeded with word0 = ((s >> 32) ^ s) | 1 on the
           sign-extended 64-bit seed, word k = 69069 * word k-1 mod 2^32.
  rng_48 : state = state * 44485709377909 mod 2^48; draw = bits 4..34 / 2^31.
  mt19937: numpy's MT19937 legacy seeding (init_genrand, 1812433253).
"""
import numpy as np

M32 = 0xFFFFFFFF


def rng_mt(seed, count):
    s = seed & 0xFFFFFFFFFFFFFFFF
    x = (((s >> 32) ^ s) | 1) & M32
    mt = [x]
    for _ in range(623):
        mt.append((mt[-1] * 69069) & M32)
    out, idx = [], 624
    for _ in range(count):
        if idx >= 624:
            for k in range(624):
                y = (mt[k] & 0x80000000) | (mt[(k + 1) % 624] & 0x7FFFFFFF)
                mt[k] = mt[(k + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            idx = 0
        y = mt[idx]
        idx += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        out.append(y & M32)
    return out


def rng_48(state, count):
    out = []
    for _ in range(count):
        state = (state * 44485709377909) % (1 << 48)
        if state == 0:
            state = 325960686088564
            out.append(1512995607 / 2**31)
        else:
            out.append(((state >> 4) & 0x7FFFFFFF) / 2**31)
    return out


if __name__ == "__main__":
    for seed in (4357, 1, -1, -123456789, 0x100000002):
        v = rng_mt(seed, 700)
        print("rng_mt seed", seed, "first", v[:3], "#624", v[624], "#699", v[699])
    print("rng_48 default", [repr(x) for x in rng_48(4711, 3)])
    print("rng_48 seed 1", [repr(x) for x in rng_48(1, 2)])
    bg = np.random.MT19937()
    bg._legacy_seeding(5489)
    print("numpy MT19937 5489 first 3 and #10000:",
          [int(x) for x in np.random.Generator(bg).bit_generator.random_raw(3)])
