// A var parameter needs a variable.
// expect compile error 8:9 Variable required
procedure SetIt(var x);
begin
  x := 1;
end;
procedure __Test__; begin
  SetIt(1 + 2);
end;
