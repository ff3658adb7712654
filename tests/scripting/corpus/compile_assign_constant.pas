// Constants, registered or declared, cannot be assigned.
// expect compile error 6:3 Left side cannot be assigned to
const Limit = 3;
procedure __Test__;
begin
  Limit := 4;
end;
