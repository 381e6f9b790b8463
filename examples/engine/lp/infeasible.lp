\ no point meets both rows
Minimize
  obj:   x + y
Subject To
  low:   x + y >= 5
  high:   x + y <= 3
Bounds
  y free
End
