\ x3 integer and 2 x0 + 1e7 x3 = -6 with x0 in -4..-3 give x3 = 0 and x0 = -3; x1 = 3,
\ x2 = 1.4: -3e12 - 3 + 11.2, the optimum.
Minimize
 obj: 1000000000000.0 x0 - 1.0 x1 + 8.0 x2 + 8.0 x3
Subject To
 r0: 2.0 x1 <= 6.0
 r1: - 5.0 x2 <= -7.0
 r2: 2.0 x0 + 10000000.0 x3 = -6.0
Bounds
 -4.0 <= x0 <= -3.0
 0.0 <= x1 <= 3.0
 -2.0 <= x2 <= 4.0
 -3.0 <= x3 <= 7.0
General
 x0 x1 x3
End
