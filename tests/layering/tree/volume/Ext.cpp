#include "volume/Ext.h"
#include "platform/FileOperations.h"
#include <ext2fs/ext2fs.h>
#include "platform/ScopeExit.h"
