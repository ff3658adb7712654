// A variable passed by value to a built-in routine shows the value it had
// when the argument was read, even when a later argument changes it.
// expect: 1 2
// expect: 1 1 5
// expect: v=5
function Bump(var x: Integer): Integer;
begin
  x := x + 1;
  Result := x;
end;

procedure __Test__;
var
  v: Integer;
  L: TFileList;
begin
  v := 1;
  WriteLn(v, ' ', Bump(v));
  L := TFileList.Create(EFLT_JustFilenames);
  L.Add('alpha');
  L.AddWithValue('beta', 5);
  v := 1;
  WriteLn(v, ' ', L.ExistsGetValue('beta', v), ' ', v);
  WriteLn('v=', v);
  L.Free;
end;
