// expect compile error 6:3 Not enough actual parameters for 'Pair'
procedure Pair(a, b);
begin
end;
procedure __Test__; begin
  Pair(1);
end;
