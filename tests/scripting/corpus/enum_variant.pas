// TEnumVariant has nothing to enumerate here: made from an empty value it
// exists, and asking it for items is a run-time error.
// expect: created
// expect runtime error 11:5 No enumerator is attached
procedure __Test__;
var
  E, Item, Empty;
begin
  E := TEnumVariant.Create(Empty);
  WriteLn('created');
  E.ForEach(Item);
end;
