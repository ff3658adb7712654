// expect compile error 4:3 Break outside a loop
procedure __Test__;
begin
  Break;
end;
