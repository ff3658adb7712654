// Reals, the "/" operator, rounding, and date-time values.
// expect: 0.25 1500 0.0015
// expect: 2 3 -3 0.5
// expect: True True
// expect: 1899-12-31 12:00:00
procedure __Test__;
var
  d: TDateTime;
begin
  WriteLn(1 / 4, ' ', 1.5e3, ' ', 1.5E-3);
  WriteLn(Round(2.5), ' ', Round(3.49), ' ', Trunc(-3.7), ' ', Frac(1.5));
  WriteLn(Now > 40000, ' ', Int(7.9) = 7);
  d := 1.5;
  WriteLn(d);
end;
