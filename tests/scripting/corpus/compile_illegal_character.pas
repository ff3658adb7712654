// expect compile error 4:13 Illegal character '?' in the script
procedure __Test__;
begin
  WriteLn(1 ? 2);
end;
