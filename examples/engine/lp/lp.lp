\ production plan: a linear program
Maximize
  obj:   45 chairs + 80 tables + 30 shelves - 12 overtime
Subject To
  wood:   5 chairs + 20 tables + 8 shelves <= 400
  labour:   10 chairs + 15 tables + 4 shelves - overtime <= 450
  balance:   chairs - 2 tables >= -10
  mix:   shelves - 0.5 chairs = 2.5
Bounds
  0 <= overtime <= 40
  0 <= shelves
  -inf <= tables <= 30
End
