// expect compile error 5:3 Unknown identifier 'Foo'
procedure __Test__;
begin
  WriteLn('x');
  Foo := 1;
end;
