\ covering with a fixed charge: a mixed-integer program
Minimize
  obj:   8 a + 11 b + 6 c + 4 d + 3.5 e + 20 y
Subject To
  cover:   5 a + 7 b + 4 c + 3 d + 2.5 e >= 14
  budget:   2 a + 3 b + c + d <= 6
  link:   e - 4 y <= 0
  pick:   a + b + c <= 2
Bounds
  0 <= e <= 8
  -2 <= d <= 3
Generals
  e
  d
Binaries
  a
  b
  c
  y
End
