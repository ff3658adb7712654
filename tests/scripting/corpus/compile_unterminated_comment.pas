// expect compile error 4:3 Unterminated comment
procedure __Test__;
begin
  { never closed
  WriteLn('x');
end;
