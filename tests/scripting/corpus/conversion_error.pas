// A typed variable converts what it receives; a text that is no number fails.
// expect: 42
// expect runtime error 10:3 'abc' is not a valid integer value
procedure __Test__;
var
  n: Integer;
begin
  n := '42';
  WriteLn(n);
  n := 'abc';
end;
