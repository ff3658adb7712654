// A stop asked by the host ends a loop of long steps (each adds a name of a
// million characters) at once, not after thousands of them. The finally
// block runs; the except block does not catch the stop.
// stop when printed: looping
// expect: looping
// expect: finally ran
procedure __Test__;
var
  L: TFileList;
  s: string;
  i: Integer;
begin
  s := 'x';
  for i := 1 to 20 do
    s := s + s;
  L := TFileList.Create(EFLT_JustFilenames);
  try
    try
      WriteLn('looping');
      i := 0;
      while True do
      begin
        i := i + 1;
        L.Add(IntToStr(i) + s);
      end;
    except
      WriteLn('caught');
    end;
  finally
    WriteLn('finally ran');
    L.Free;
  end;
end;
