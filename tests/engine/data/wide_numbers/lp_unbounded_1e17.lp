Maximize
 obj: - 3.0 x0 - 3.0 x1 - 1e+17 x2
Subject To
 r0: 1000.0 x1 - 4.0 x2 = 0.0
 r1: - 3.0 x1 + 4.0 x2 = -1.0
 r2: - 1000.0 x0 - 4.0 x2 >= 15.0
Bounds
 -inf <= x0 <= +inf
 -5.0 <= x1 <= 4.0
 -inf <= x2 <= +inf
End
