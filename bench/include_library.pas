// The benchmark's filter through the libraries: a date routine and a
// file-name routine for every entry.
function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);
begin
  Result := (YearOf(fmod) >= 2000) and (ExtractFileExt(fname) <> '.log');
end;
