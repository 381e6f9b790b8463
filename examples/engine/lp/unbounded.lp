\ the objective grows without bound
Maximize
  obj:   2 x + y
Subject To
  gap:   x - y <= 4
  floor:   y >= 1
End
