\ x1 in 0..2 must be 0 (1e7 x1 would break r0), then r0 and r1 over the integers leave
\ x3 = 2, x2 = 1, x4 = 2, x0 = 4 as the smallest x3: -2e12 - 3, the optimum.
Maximize
 obj: 0.0 x0 + 8.0 x1 - 5.0 x2 - 1000000000000.0 x3 + 1.0 x4
Subject To
 r0: - 10000000.0 x1 - 4.0 x2 - 1.0 x3 + 2.0 x4 = -2.0
 r1: - 4.0 x0 - 1.0 x3 + 5.0 x4 = -8.0
Bounds
 0.0 <= x0 <= 5.0
 0.0 <= x1 <= 2.0
 -1.0 <= x2 <= 1.0
 -4.0 <= x3 <= 3.0
 0.0 <= x4 <= 4.0
General
 x0 x1 x2 x3 x4
End
