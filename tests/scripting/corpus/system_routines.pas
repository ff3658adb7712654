// The routines every script has.
// expect: abc|abc  |  abc
// expect: 12 7 0
// expect: FF 00FF
// expect: 65 A
// expect: -1 True
// expect: 6 4
// expect: 3 7
// expect: lo|hello|
procedure __Test__;
var
  n: Integer;
begin
  WriteLn(Trim('  abc  '), '|', TrimLeft('abc  '), '|', TrimRight('  abc'));
  WriteLn(StrToInt('12'), ' ', StrToIntDef('x', 7), ' ', StrToIntDef('', 0));
  WriteLn(IntToHex(255, 1), ' ', IntToHex(255, 4));
  WriteLn(Ord('A'), ' ', Chr(65));
  WriteLn(BoolToStr(True), ' ', BoolToStr(True, True));
  n := 5;
  Inc(n);
  WriteLn(n, ' ', Max(4, 2));
  Dec(n, 3);
  WriteLn(n, ' ', Abs(-7));
  WriteLn(Copy('hello', 4, 99), '|', Copy('hello', 0, 5), '|', Copy('hello', 9, 1));
end;
