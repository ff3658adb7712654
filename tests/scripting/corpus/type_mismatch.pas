// Values of kinds that do not combine are a run-time error.
// expect runtime error 8:13 Incompatible types for '+': String and Integer
procedure __Test__;
var
  s;
begin
  s := 'size ';
  WriteLn(s + 5);
end;
