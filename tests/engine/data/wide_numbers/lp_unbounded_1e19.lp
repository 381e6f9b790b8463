Minimize
 obj: 6.0 x0 - 1e+19 x1 - 6.0 x2 - 5.0 x3
Subject To
 r0: 4.0 x0 + 2.0 x1 + 2.0 x2 >= 14.0
 r1: - 1000.0 x0 + 4.0 x2 + 2.0 x3 = 11.0
 r2: 100000.0 x1 - 1.0 x2 - 2.0 x3 >= 4.0
Bounds
 0.0 <= x0 <= 7.0
 0.0 <= x1 <= +inf
 -inf <= x2 <= +inf
 -2.0 <= x3 <= -1.0
End
