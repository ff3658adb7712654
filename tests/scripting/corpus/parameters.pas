// Untyped, typed, var, out and const parameters.
// expect: 5 abc
// expect: 11
// expect: out set
// expect: 3.5 12
procedure Untyped(a, b);
begin
  WriteLn(a, ' ', b);
end;

procedure AddTen(var x: Integer);
begin
  x := x + 10;
end;

procedure Produce(out s);
begin
  if VarIsEmpty(s) then s := 'out set';
end;

procedure Typed(const r: Double; i: Integer);
begin
  WriteLn(r, ' ', i);
end;

procedure __Test__;
var
  n: Integer;
  t;
begin
  Untyped(5, 'abc');
  n := 1;
  AddTen(n);
  WriteLn(n);
  t := 'old';
  Produce(t);
  WriteLn(t);
  Typed(3.5, '12');
end;
