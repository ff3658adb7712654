// Integer division by zero is a run-time error at the operator.
// expect runtime error 7:13 Division by zero
procedure __Test__;
var
  a, b: Integer;
begin
  WriteLn(a div b);
end;
