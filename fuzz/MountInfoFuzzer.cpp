// The mount table reader and the drive selection: a table written back from
// what was read reads the same, and the selected drives keep their rules
// (root first, sorted and unique paths, no pseudo mounts, each file system
// once).
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "platform/Drives.h"
#include "platform/PathCodec.h"

using namespace trawlex;

namespace {

// Stops the process through abort on any failed property, so the fuzzer records the input as a
// crash.
void Check(bool aCondition) {
    if (!aCondition)
        abort();
}

// The kernel's escaping: blanks, control characters and backslashes as
// three octal digits.
QByteArray Escaped(const QString& aText) {
    // Works on the bytes EncodeFileName gives, not on QString characters. For example, a space
    // (0x20) becomes "\040" and a backslash becomes "\134".
    QByteArray out;
    for (const char c : EncodeFileName(aText)) {
        const auto byte = std::uint8_t(c);
        if (byte <= 0x20 || c == '\\' || byte == 0x7F)
            out += '\\' + QByteArray::number(byte, 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

// Writes one mountinfo-style line per entry, with fixed "rw" options and no optional fields before
// the "-". For example, ids 1 and 0, device 8:1, root and path "/", type ext4 and source /dev/sda1
// give "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n".
QByteArray Written(const QList<TMountEntry>& aMounts) {
    QByteArray text;
    for (const TMountEntry& m : aMounts)
        text += QByteArray::number(m.MountId) + ' ' + QByteArray::number(m.ParentId) + ' ' +
                QByteArray::number(m.DeviceMajor) + ':' + QByteArray::number(m.DeviceMinor) + ' ' +
                Escaped(m.FileSystemRoot) + ' ' + Escaped(m.MountPath) + " rw - " +
                Escaped(m.FileSystemType) + ' ' + Escaped(m.Source) + " rw\n";
    return text;
}

// Compares only the eight fields that Written puts on a line.
bool Same(const TMountEntry& a, const TMountEntry& b) {
    return a.MountId == b.MountId && a.ParentId == b.ParentId && a.DeviceMajor == b.DeviceMajor &&
           a.DeviceMinor == b.DeviceMinor && a.FileSystemRoot == b.FileSystemRoot &&
           a.MountPath == b.MountPath && a.FileSystemType == b.FileSystemType && a.Source == b.Source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<TMountEntry> mounts =
        ParseMountInfo(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const TMountEntry& m : mounts)
        Check(m.MountPath.startsWith(u'/') &&
              (m.MountPath == QLatin1String("/") || !m.MountPath.endsWith(u'/')));

    // Parsing the written text must give back the same entries in the same order.
    const QList<TMountEntry> again = ParseMountInfo(Written(mounts));
    Check(again.size() == mounts.size());
    for (qsizetype i = 0; i < mounts.size(); ++i)
        Check(Same(mounts[i], again[i]));

    // The selection must begin with "/" even for an empty table.
    const QList<TMountEntry> selected = SelectDriveMounts(mounts);
    Check(!selected.isEmpty() && selected[0].MountPath == QLatin1String("/"));
    // The loop starts at 1, so the root is never checked by IsDriveMount. Strictly increasing
    // paths also rule out duplicates.
    for (qsizetype i = 1; i < selected.size(); ++i) {
        const TMountEntry& m = selected[i];
        Check(selected[i - 1].MountPath < m.MountPath);
        Check(IsDriveMount(m));
        // Two selected entries other than the root may share device numbers only if their file
        // system roots differ or one is empty.
        for (qsizetype j = 1; j < selected.size(); ++j)
            Check(j == i || m.DeviceMajor != selected[j].DeviceMajor ||
                  m.DeviceMinor != selected[j].DeviceMinor ||
                  m.FileSystemRoot != selected[j].FileSystemRoot || m.FileSystemRoot.isEmpty());
    }
    return 0;
}
