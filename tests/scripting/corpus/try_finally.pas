// try/finally runs its part after normal ends, Exit and exceptions.
// expect: body
// expect: finally 1
// expect: finally 2
// expect: finally 3
// expect: handled oops
function WithExit: Integer;
begin
  try
    Result := 7;
    Exit;
  finally
    WriteLn('finally 2');
  end;
  WriteLn('never');
end;

procedure __Test__;
begin
  try
    WriteLn('body');
  finally
    WriteLn('finally 1');
  end;
  WithExit;
  try
    try
      raise Exception.Create('oops');
    finally
      WriteLn('finally 3');
    end;
  except
    on E: Exception do WriteLn('handled ', E.Message);
  end;
end;
