"""The host's random generator for the fixture generators that reproduce its
draws: numpy's MT19937 (the standard recurrence and tempering), started from
the host's seeding: x = ((s >> 32) ^ s) | 1, word i = 69069 * word i-1 mod
2^32, position 624 (so the first draw regenerates the state)."""
import numpy as np


class HostMT:
    def __init__(self, seed):
        s = seed & 0xFFFFFFFFFFFFFFFF
        x = (((s >> 32) ^ s) | 1) & 0xFFFFFFFF
        key = np.empty(624, dtype=np.uint32)
        key[0] = x
        for i in range(1, 624):
            key[i] = (int(key[i - 1]) * 69069) & 0xFFFFFFFF
        self.bg = np.random.MT19937(0)
        self.bg.state = {"bit_generator": "MT19937", "state": {"key": key, "pos": 624}}

    def u(self):
        return int(self.bg.random_raw())
