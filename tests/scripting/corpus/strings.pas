// Strings: quotes, character codes, concatenation, indexing and routines.
// expect: it's
// expect: 2
// expect: ab
// expect: b
// expect: 3
// expect: ELLO
// expect: xbc
procedure __Test__;
var
  s: string;
begin
  WriteLn('it''s');
  WriteLn(Length(#13#10));
  WriteLn('a' + 'b');
  WriteLn('abc'[2]);
  WriteLn(Pos('l', 'hello'));
  WriteLn(UpperCase(Copy('hello', 2, 10)));
  s := 'abc';
  s[1] := 'x';
  WriteLn(s);
end;
