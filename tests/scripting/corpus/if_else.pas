// if/then/else, nested, with the else bound to the nearest if.
// expect: small
// expect: large
// expect: inner else
procedure Show(n: Integer);
begin
  if n < 10 then
    WriteLn('small')
  else
    WriteLn('large');
end;

procedure __Test__;
begin
  Show(3);
  Show(30);
  if True then
    if False then WriteLn('no') else WriteLn('inner else');
end;
