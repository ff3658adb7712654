// while, repeat/until and for to/downto, with Break and Continue.
// expect: while 3
// expect: repeat 1
// expect: 1 2 4 5
// expect: 3 2 1
// expect: none
// expect: i after loop 3
procedure __Test__;
var
  i, n: Integer;
  s: string;
begin
  n := 0;
  while n < 3 do
    n := n + 1;
  WriteLn('while ', n);
  repeat
    n := n - 1;
  until n <= 1;
  WriteLn('repeat ', n);
  s := '';
  for i := 1 to 10 do
  begin
    if i = 3 then Continue;
    if i > 5 then Break;
    s := s + IntToStr(i) + ' ';
  end;
  WriteLn(Trim(s));
  s := '';
  for i := 3 downto 1 do
    s := s + IntToStr(i) + ' ';
  WriteLn(Trim(s));
  s := 'none';
  for i := 5 to 1 do
    s := 'ran';
  WriteLn(s);
  for i := 1 to 3 do ;
  WriteLn('i after loop ', i);
end;
