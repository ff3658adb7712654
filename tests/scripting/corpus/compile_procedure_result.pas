// expect compile error 2:18 A procedure cannot have a result type
procedure Wrong(): Integer;
begin
end;
