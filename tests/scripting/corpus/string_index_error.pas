// Character positions count from 1 and are checked.
// expect: h
// expect runtime error 8:12 String index 6 out of range
procedure __Test__;
var s: string;
begin
  s := 'hello'; WriteLn(s[1]);
  WriteLn(s[6]);
end;
