\ min 1e19 a + b + 2 c, a + b + c >= 1, b - c <= 0.5, 0 <= a <= 1: a = 0 (its cost dwarfs the rest), and
\ b + c >= 1, b - c <= 0.5 meet at b = 0.75, c = 0.25, the cheaper side of both: the optimum 1.25.
Minimize
 obj: 1e+19 a + b + 2 c
Subject To
 r1: a + b + c >= 1
 r2: b - c <= 0.5
Bounds
 0 <= a <= 1
End
