// try/except: typed handlers in order, the exception variable, catch-all,
// an else part, re-raising, and the run-time errors of the engine as exceptions.
// expect: caught Division by zero (EDivByZero)
// expect: convert: '12a' is not a valid integer value
// expect: any: boom
// expect: else part
// expect: outer got inner
// expect: after
procedure __Test__;
var
  n: Integer;
begin
  try
    n := 1 div n;
  except
    on E: EConvertError do WriteLn('wrong handler');
    on E: Exception do WriteLn('caught ', E.Message, ' (', E.ClassName, ')');
  end;
  try
    n := StrToInt('12a');
  except
    on E: EConvertError do WriteLn('convert: ', E.Message);
  end;
  try
    raise Exception.Create('boom');
  except
    WriteLn('any: boom');
  end;
  try
    raise EConvertError.Create('c');
  except
    on E: EDivByZero do WriteLn('wrong');
  else
    WriteLn('else part');
  end;
  try
    try
      raise Exception.Create('inner');
    except
      on E: Exception do raise;
    end;
  except
    on E: Exception do WriteLn('outer got ', E.Message);
  end;
  WriteLn('after');
end;
