// TFileList as a script object: constructor, methods, properties, the
// default property, indexed properties, by-reference output, Free and nil.
// expect: 3 TFileList
// expect: alpha beta gamma
// expect: 1 5 1
// expect: 1 v=5
// expect: Operation not allowed on sorted list
// expect: 5 1 2
// expect: True False
procedure __Test__;
var
  L: TFileList;
  i, v: Integer;
  s: string;
begin
  L := TFileList.Create(EFLT_JustFilenames);
  L.Add('gamma');
  L.AddWithValue('Beta', 5);
  L.Add('alpha');
  L.Add('BETA');
  WriteLn(L.Count, ' ', L.ClassName);
  s := '';
  for i := 0 to L.Count - 1 do
    s := s + LowerCase(L[i]) + ' ';
  WriteLn(Trim(s));
  WriteLn(L.Value[0], ' ', L.Value[1], ' ', L.Value[2]);
  WriteLn(L.ExistsGetValue('beta', v), ' v=', v);
  try
    L.Filename[0] := 'x';
  except
    on E: EStringListError do WriteLn(E.Message);
  end;
  L.Value[0] := 7;
  L.RemoveValue(7);
  WriteLn(L.Highest, ' ', L.Lowest, ' ', L.ListType);
  WriteLn(Assigned(L), ' ', L = nil);
  L.Free;
  L.Free;
end;
