// expect compile error 4:11 Unterminated string
procedure __Test__;
begin
  WriteLn('no end);
end;
