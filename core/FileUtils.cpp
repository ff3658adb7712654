#include "core/FileUtils.h"

#include "core/PathUtils.h"
#include "platform/FileOperations.h"
#include "platform/SystemErrors.h"
#include "platform/WinTypes.h"

namespace trawlex {

std::uint32_t DeleteFolder(const QString& path) {
    return DeleteFolderBelow(QString(), path);
}

std::uint32_t DeleteFileAndReport(const QString& fileName, QString& errorText) {
    return DeleteFileAndReportBelow(QString(), fileName, errorText);
}

std::uint32_t DeleteFolderBelow(const QString& base, const QString& path) {
    return RemoveFolderEntryBelow(base, ToLongPathDir(path));
}

std::uint32_t DeleteFileAndReportBelow(const QString& base, const QString& fileName, QString& errorText) {
    errorText.clear();
    const std::uint32_t code = DeleteFileEntryBelow(base, ToLongPath(fileName));
    if (code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return ERROR_SUCCESS;
    // Removing a name depends on its folder's permissions, not on the file's
    // own, so clearing a read-only attribute and trying again changes nothing.
    errorText = SystemErrorMessage(code);
    return code;
}

std::uint32_t FlushVolume(const QString& root) {
    return FlushVolumeOf(root);
}

std::int64_t GetSizeOfFile(const QString& fileName) {
    return FileSizeOf(ToLongPath(fileName));
}

} // namespace trawlex
