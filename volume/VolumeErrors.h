#pragma once
// The library's last error, kept in the export table's error fields as
// GetLastError would keep it. Codes of libext2fs are mapped to our own texts:
// its com_err tables are never registered (the host may already have loaded
// libcom_err, and a registered table outliving our unload crashes it later).

#include <cstdint>

#include "volume/UndelDLL.h"

namespace trawlex::volume {

// The table whose error fields the library keeps up to date.
TUNDELETE_EXPORT_TABLE& ExportTable();

// Sets ErrorID and ErrorStr; SysErrorID and SysErrorStr from aErrno (0: none).
void SetError(std::uint32_t aErrorId, const char* aText, int aErrno = 0);
void ClearError();

// Windows code for an errno value (2, 3, 5, ...).
std::uint32_t WindowsCodeOfErrno(int aErrno);

// The text of one of our error numbers.
const char* ErrorText(std::uint32_t aErrorId);

} // namespace trawlex::volume
