// An index outside the list is a run-time error of the script.
// expect runtime error 8:5 List index out of bounds (5)
procedure __Test__;
var
  L;
begin
  L := TFileList.Create(EFLT_FullPath);
  L.Delete(5);
end;
