\ x1 = 4 + 1e7 x4 with x1 <= 5 and x4 integer give x4 = 0 and x1 = 4; x0 = 10, x2 = x3 = 0:
\ -20 - 20 = -40, the optimum.
Minimize
 obj: - 2.0 x0 - 5.0 x1 + 1.0 x2 + 8.0 x3 - 1000000000000000.0 x4
Subject To
 r0: 1.0 x1 - 10000000.0 x4 = 4.0
 r1: 4.0 x2 >= -3.0
Bounds
 0.0 <= x0 <= 10.0
 -2.0 <= x1 <= 5.0
 0.0 <= x2 <= 1.0
 0.0 <= x3 <= 9.0
 0.0 <= x4 <= 10.0
General
 x0 x1 x2 x3 x4
End
