// Short-circuit Boolean evaluation, and the same operators bitwise on integers.
// expect: short-circuit and
// expect: short-circuit or
// expect: True False True
// expect: 18 16 2 -1
// expect: 8 1
function Fails: Boolean;
begin
  Result := 1 div 0 = 0;
end;

procedure __Test__;
var
  attrs: Integer;
begin
  if not (False and Fails) then WriteLn('short-circuit and');
  if True or Fails then WriteLn('short-circuit or');
  WriteLn(True xor False, ' ', not True, ' ', (1 < 2) and (2 < 3));
  attrs := FILE_ATTRIBUTE_HIDDEN or FILE_ATTRIBUTE_DIRECTORY;
  WriteLn(attrs, ' ', attrs and FILE_ATTRIBUTE_DIRECTORY, ' ', attrs xor FILE_ATTRIBUTE_DIRECTORY, ' ', not 0);
  WriteLn(1 shl 3, ' ', 16 shr 4);
end;
