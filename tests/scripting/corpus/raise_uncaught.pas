// An exception no handler catches ends the call at the raise.
// expect: before
// expect runtime error 6:5 custom failure
procedure Fail;
begin
    raise Exception.Create('custom failure');
end;

procedure __Test__;
begin
  WriteLn('before');
  Fail;
  WriteLn('never');
end;
