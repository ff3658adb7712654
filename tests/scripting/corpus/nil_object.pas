// Using nil as an object is a run-time error, not a crash.
// expect runtime error 7:5 Access to 'Count' of a nil object
procedure __Test__;
var
  L: TFileList;
begin
  L.Count;
end;
