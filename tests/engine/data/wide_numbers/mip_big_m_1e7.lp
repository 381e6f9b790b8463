\ min -9 x + y, x - 1e7 y <= -1, x in -2..7 and y in 0..1 integers: y = 0 keeps x
\ at -1 or below (objective 9 at x = -1); y = 1 lets x reach 7: -63 + 1 = -62, the optimum.
Minimize
 obj: - 9 x + y
Subject To
 r1: x - 1e+07 y <= -1
Bounds
 -2 <= x <= 7
 0 <= y <= 1
General
 x y
End
