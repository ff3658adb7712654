// Integer and real arithmetic with Pascal precedence.
// expect: 14
// expect: 20
// expect: 3.5
// expect: 3
// expect: 1
// expect: -2
// expect: 255
// expect: 7
procedure __Test__;
begin
  WriteLn(2 + 3 * 4);
  WriteLn((2 + 3) * 4);
  WriteLn(7 / 2);
  WriteLn(7 div 2);
  WriteLn(7 mod 2);
  WriteLn(-7 div 3);
  WriteLn($FF);
  WriteLn(1 + 2 * 3 - 8 div 4 * 0);
end;
