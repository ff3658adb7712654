// The one export of libtvx.so.

#include "volume/UndelDLL.h"
#include "volume/VolumeErrors.h"

extern "C" __attribute__((visibility("default"))) PUNDELETE_EXPORT_TABLE UndeleteDLLEntryW() {
    return &trawlex::volume::ExportTable();
}
