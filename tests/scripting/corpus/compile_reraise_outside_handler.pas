// expect compile error 4:3 Re-raising an exception is only allowed in an exception handler
procedure __Test__;
begin
  raise;
end;
