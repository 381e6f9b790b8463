\ max 2 w + 1e19 y - 1e19 z, y - z = 0, w - 4 y <= 0, 0 <= w <= 8, y and z in 0..5 integers:
\ y = z cancels the large terms exactly, and w <= min(8, 4 y), so y >= 2 gives w = 8 and the optimum 16.
Maximize
 obj: 2 w + 1e+19 y - 1e+19 z
Subject To
 r1: y - z = 0
 r2: w - 4 y <= 0
Bounds
 0 <= w <= 8
 0 <= y <= 5
 0 <= z <= 5
General
 y z
End
