// The benchmark's filter: every entry's extension and size are tested.
function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);
begin
  Result := (LowerCase(Copy(fname, Length(fname) - 3, 4)) <> '.log') and (fsize < 12000);
end;
