// 64-bit integer overflow is a run-time error, never a wrap-around.
// expect: 9223372036854775807
// expect runtime error 10:15 Integer overflow
procedure __Test__;
var
  big: Integer;
begin
  big := MaxInt64;
  WriteLn(big);
  WriteLn(big + 1);
end;
