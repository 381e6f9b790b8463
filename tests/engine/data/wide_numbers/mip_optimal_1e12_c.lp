\ x2 integer and x0 + 1e7 x2 = 6 with x0 in 0..8 give x2 = 0 and x0 = 6; x1 = 4, x3 = 6,
\ x4 = -2: -6e12 + 32 + 12 - 10, the optimum.
Maximize
 obj: - 1000000000000.0 x0 + 8.0 x1 + 3.0 x2 + 2.0 x3 + 5.0 x4
Subject To
 r0: 1.0 x0 + 10000000.0 x2 = 6.0
 r1: - 1.0 x2 + 4.0 x3 + 5.0 x4 >= -7.0
Bounds
 0.0 <= x0 <= 8.0
 -1.0 <= x1 <= 4.0
 -1.0 <= x2 <= 9.0
 -2.0 <= x3 <= 6.0
 -4.0 <= x4 <= -2.0
General
 x0 x2 x3 x4
End
