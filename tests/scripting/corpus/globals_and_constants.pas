// Global variables keep their values between calls; constants, typed
// defaults and initial values; a main block runs once after compiling.
// expect: 3 2 x
// expect: 0|False||0
// expect: counted 2
program Globals;

const
  Base = 1;
  Limit = Base + 1;
  Name = 'x';

var
  Count: Integer;
  Started: Integer = Limit;

procedure Bump;
begin
  Count := Count + 1;
end;

procedure __Test__;
const
  Local = Limit + Base;
var
  i: Integer;
  b: Boolean;
  s: string;
  r: Double;
begin
  WriteLn(Local, ' ', Started, ' ', Name);
  WriteLn(i, '|', b, '|', s, '|', r);
  Bump;
  WriteLn('counted ', Count);
end;

begin
  Bump;
end.
