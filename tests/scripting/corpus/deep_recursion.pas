// Recursion thousands of calls deep works; endless recursion is a stack
// overflow that a handler can catch.
// expect: 50005000
// expect: EStackOverflow: Stack overflow: calls nested too deeply
function Sum(n: Integer): Integer;
begin
  if n = 0 then
    Result := 0
  else
    Result := n + Sum(n - 1);
end;

function Endless(n: Integer): Integer;
begin
  Result := Endless(n + 1) + 1;
end;

procedure __Test__;
begin
  WriteLn(Sum(10000));
  try
    Endless(0);
  except
    on E: Exception do
      WriteLn(E.ClassName, ': ', E.Message);
  end;
end;
