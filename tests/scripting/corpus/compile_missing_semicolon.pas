// expect compile error 6:3 ';' expected but 'WriteLn' found
procedure __Test__;
begin
  if True then
    WriteLn('a')
  WriteLn('b');
end;
