#!/usr/bin/python3
"""Rotation fixtures of the anonymizer (anonymizer_rotation_fixtures.tsv).

Each row: the Euler angles alpha, beta, gamma (radians), a point's latitude
and longitude (degrees) and the point after the rotation, from scipy:
Rotation.from_euler("ZXZ", [alpha, beta, gamma]) is Rz(alpha) Rx(beta)
Rz(gamma); the anonymizer applies its transpose (the point in the rotated
frame), i.e. the inverse rotation. Run: /usr/bin/python3 AnonymizerFixtures.py > anonymizer_rotation_fixtures.tsv
"""
import math
import sys

import numpy as np
import scipy
from scipy.spatial.transform import Rotation


def main():
    rng = np.random.default_rng(53)
    out = sys.stdout
    out.write('# alpha beta gamma lat lon -> lat lon; scipy %s Rotation.from_euler("ZXZ").inv()\n' % scipy.__version__)
    angles = [(0.3, -1.2, 2.9), (-3.0, 0.5, 0.01), (1.5707963267948966, 1.5707963267948966, 0.0)]
    angles += [tuple(rng.uniform(-math.pi, math.pi, 3)) for _ in range(3)]
    points = [(0.0, 0.0), (52.52, 13.405), (-33.87, 151.21), (89.9, -179.9), (0.0, 180.0), (10.0, -75.0)]
    for a, b, g in angles:
        r = Rotation.from_euler('ZXZ', [a, b, g]).inv()
        for lat, lon in points:
            phi, lam = math.radians(lat), math.radians(lon)
            v = np.array([math.cos(phi) * math.cos(lam), math.cos(phi) * math.sin(lam), math.sin(phi)])
            x, y, z = r.apply(v)
            nlat = math.degrees(math.atan2(z, math.hypot(x, y)))
            nlon = math.degrees(math.atan2(y, x))
            out.write('%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\n' % (a, b, g, lat, lon, nlat, nlon))


if __name__ == '__main__':
    main()
