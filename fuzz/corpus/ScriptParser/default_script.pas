//
// The function Include is called for each file and/or folder
// that has not been filtered out by the other search settings.
// This is called before any hashing or file contents searching
// is done, as that is a post-filtering process. See DoPostFiltering
// and PostInclude for filtering items after hashing and file
// contents searching has been done.
//
// fname = Full filename, including drive and path
// DOSfname = DOS (8.3) filename, only from an NTFS volume read directly (else empty)
// fsize = File size (bytes)
// fattrs = File attributes, e.g. FILE_ATTRIBUTE_DIRECTORY
// fcreate = Creation date & time (local timezone)
// faccess = Last access date & time, if supported and enabled on file system (local timezone)
// fmod = Last modification date & time (local timezone)
// fstreams = Number of streams
// fhash = Hash value (if calculating)
// fver = File version (if displaying and applicable to file type)
//
// Return TRUE to INCLUDE the item, otherwise it is filtered out
//
function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);
begin
  // --- Add filter code here ---
  Result:=TRUE;
end;

//
// This function can be used to tell Trawlex which files and/or
// folders to include by providing a list of them. FileList must
// be a TFileList object and the Type must be EFLT_FullPath or
// EFLT_JustFilenames.
//
// If FALSE is returned then FileList will be ignored.
//
// This function is optional and not required. It will be called
// even if DoPostFiltering returns FALSE.
//
function PostIncludeEx(var FileList);
begin
  // --- Add code here ---
  //Result:=TRUE;
end;

//
// If you want post-filtering to also occur, then this function
// should return TRUE. If TRUE is returned then the script function
// PostInclude will be called. Note that PostIncludeEx is always
// called (if it is in the script).
//
// This function is optional and not required.
//
function DoPostFiltering;
begin
  // --- Add code here ---
  Result:=TRUE;
end;

//
// The function PostInclude is called for each file and/or folder
// that has not been filtered out by the other search settings or
// the Include script function. PostInclude is called after hashing
// and file contents are searched.
//
// PostInclude is only called if DoPostFiltering returns TRUE.
//
// fname = Full filename, including drive and path
// DOSfname = DOS (8.3) filename, only from an NTFS volume read directly (else empty)
// fsize = File size (bytes)
// fattrs = File attributes, e.g. FILE_ATTRIBUTE_DIRECTORY
// fcreate = Creation date & time (local timezone)
// faccess = Last access date & time, if supported and enabled on file system (local timezone)
// fmod = Last modification date & time (local timezone)
// fstreams = Number of streams
// fhash = Hash value (if calculating)
// fver = File version (if displaying and applicable to file type)
//
// Return TRUE to INCLUDE the item, otherwise it is filtered out
//
// This function is optional and not required.
//
function PostInclude(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);
begin
  // --- Add post-filter code here ---
  Result:=TRUE;
end;

//
// The procedure SearchBegin is called before the search starts
// for a path/drive. It is optional. If multiple drives/paths
// are being searched then this will be called multiple times.
//
// SearchPath = The folder being searched, e.g. /home/
// IsSlowSearch = TRUE if the folders are walked instead of reading the volume directly
//
// This procedure is optional and not required.
//
procedure SearchBegin(SearchPath, IsSlowSearch);
begin
  // --- Add code here ---
end;

//
// The procedure SearchEnd is called when the search ends
// for ALL path/drive. This means it will only be called once,
// unlike SearchBegin.
//
// This procedure is optional and not required.
//
procedure SearchEnd;
begin
  // --- Add code here ---
end;
