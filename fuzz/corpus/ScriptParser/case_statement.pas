// case with numbers, lists, ranges, strings and an else part.
// expect: one
// expect: two or three
// expect: teens
// expect: other
// expect: text
// expect: no match
procedure Classify(v);
begin
  case v of
    1: WriteLn('one');
    2, 3: WriteLn('two or three');
    13..19: WriteLn('teens');
    'abc': WriteLn('text');
  else
    WriteLn('other');
  end;
end;

procedure __Test__;
begin
  Classify(1);
  Classify(3);
  Classify(15);
  Classify(100);
  Classify('abc');
  case 5 of
    1: WriteLn('never');
  end;
  WriteLn('no match');
end;
