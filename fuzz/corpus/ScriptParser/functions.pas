// Functions: Result, the function's own name, no result type, Exit with a
// value, recursion and calls without parentheses.
// expect: 42
// expect: 6
// expect: 120
// expect: found 3
// expect: answer
function Answer;
begin
  Result := 42;
end;

function Double(x: Integer): Integer;
begin
  Double := x * 2;
end;

function Fact(n): Integer;
begin
  if n <= 1 then
    Exit(1);
  Result := n * Fact(n - 1);
end;

function Find(s: string; c: string): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := 1 to Length(s) do
    if s[i] = c then
    begin
      Result := i;
      Exit;
    end;
end;

procedure __Test__;
begin
  WriteLn(Answer);
  WriteLn(Double(3));
  WriteLn(Fact(5));
  WriteLn('found ', Find('abcd', 'c'));
  if Answer = 42 then WriteLn('answer');
end;
