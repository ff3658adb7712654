// Test helper: fills an NTFS image made by mkntfs through libntfs-3g, one
// command per line on standard input (paths from the root, "/"-separated):
//   mkdir PATH | file PATH SIZE | stream PATH NAME SIZE | dos PATH SHORTNAME
//   link EXISTING NEWPATH | delete PATH
// Exit status 0 when every command succeeded.

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Set before the ntfs-3g headers, which test these macros to decide which system headers they pull
// in.
#define HAVE_TIME_H 1
#define HAVE_SYS_STAT_H 1
extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>
}

namespace {

// Holds a name converted by ntfs_mbstoucs into the library's own character type; that call
// allocates Text, and the destructor hands it back to ntfs_ucsfree. Length is the call's result,
// which is the character count on success.
struct TName {
    ntfschar* Text = nullptr;
    int Length = 0;
    explicit TName(const std::string& aName) { Length = ntfs_mbstoucs(aName.c_str(), &Text); }
    ~TName() { ntfs_ucsfree(Text); }
};

// Splits a command path into its folder, as an absolute path, and its last part: "a/b/c" gives
// "/a/b" and "c", and "top" gives "/" and "top".
void Split(const std::string& aPath, std::string& aParent, std::string& aName) {
    const auto slash = aPath.rfind('/');
    aParent = slash == std::string::npos ? "/" : "/" + aPath.substr(0, slash);
    aName = slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

// Command paths carry no leading slash, so one is added to start the lookup at the root; the
// result is null when the path is not found.
ntfs_inode* Open(ntfs_volume* aVolume, const std::string& aPath) {
    return ntfs_pathname_to_inode(aVolume, nullptr, ("/" + aPath).c_str());
}

// Writes aSize bytes of 'x' at offset 0 of the data attribute named aName; AT_UNNAMED with length
// 0 selects the main stream. A size of 0 writes nothing, which leaves the stream empty. The result
// is False when the attribute will not open or the write comes up short.
bool WriteData(ntfs_inode* aNode, const ntfschar* aName, int aLength, long aSize) {
    ntfs_attr* na = ntfs_attr_open(aNode, AT_DATA, const_cast<ntfschar*>(aName), u32(aLength));
    if (!na)
        return false;
    std::vector<char> data(std::size_t(aSize), 'x');
    const bool ok = aSize == 0 || ntfs_attr_pwrite(na, 0, aSize, data.data()) == aSize;
    ntfs_attr_close(na);
    return ok;
}

// The command and its path are always the first two words; each branch below reads its remaining
// words from the same stream.
bool Run(ntfs_volume* aVolume, const std::string& aLine) {
    std::istringstream in(aLine);
    std::string command, path;
    in >> command >> path;
    std::string parentPath, leaf;
    Split(path, parentPath, leaf);
    // "file a/b 100" creates b in /a and then fills its main stream with 100 bytes; mkdir reads no
    // size.
    if (command == "mkdir" || command == "file") {
        ntfs_inode* dir = ntfs_pathname_to_inode(aVolume, nullptr, parentPath.c_str());
        if (!dir)
            return false;
        TName name(leaf);
        // Security id 0; the mode bits only select folder or regular file.
        ntfs_inode* node = ntfs_create(dir, const_cpu_to_le32(0), name.Text, u8(name.Length),
                                       command == "mkdir" ? S_IFDIR : S_IFREG);
        bool ok = node != nullptr;
        if (ok && command == "file") {
            long size = 0;
            in >> size;
            ok = WriteData(node, AT_UNNAMED, 0, size);
        }
        // The new node is closed before its folder.
        if (node)
            ntfs_inode_close(node);
        ntfs_inode_close(dir);
        return ok;
    }
    // "stream a/b ads 5" first adds an empty data attribute named ads to a/b, then writes its 5
    // bytes through WriteData.
    if (command == "stream") {
        std::string streamName;
        long size = 0;
        in >> streamName >> size;
        ntfs_inode* node = Open(aVolume, path);
        if (!node)
            return false;
        TName name(streamName);
        bool ok = ntfs_attr_add(node, AT_DATA, name.Text, u8(name.Length), nullptr, 0) == 0 &&
                  WriteData(node, name.Text, name.Length, size);
        ntfs_inode_close(node);
        return ok;
    }
    // "dos a/LONGNAME.TXT LONGNA~1.TXT" gives an existing file a short name in its own folder.
    if (command == "dos") {
        std::string shortName;
        in >> shortName;
        ntfs_inode* node = Open(aVolume, path);
        ntfs_inode* dir = ntfs_pathname_to_inode(aVolume, nullptr, parentPath.c_str());
        if (!node || !dir)
            return false;
        // Closes both inodes.
        return ntfs_set_ntfs_dos_name(node, dir, shortName.c_str(), shortName.size(), 0) == 0;
    }
    // "link a/b c/d" adds the name d in folder c for the inode reached by a/b; the first path must
    // exist, and the second names the new entry.
    if (command == "link") {
        std::string target;
        in >> target;
        std::string targetParent, targetLeaf;
        Split(target, targetParent, targetLeaf);
        ntfs_inode* node = Open(aVolume, path);
        ntfs_inode* dir = ntfs_pathname_to_inode(aVolume, nullptr, targetParent.c_str());
        TName name(targetLeaf);
        const bool ok = node && dir && ntfs_link(node, dir, name.Text, u8(name.Length)) == 0;
        if (node)
            ntfs_inode_close(node);
        if (dir)
            ntfs_inode_close(dir);
        return ok;
    }
    // ntfs_delete needs the full path as well as the inode, the folder and the leaf name.
    if (command == "delete") {
        ntfs_inode* node = Open(aVolume, path);
        ntfs_inode* dir = ntfs_pathname_to_inode(aVolume, nullptr, parentPath.c_str());
        if (!node || !dir)
            return false;
        TName name(leaf);
        // The node is closed whatever the outcome; the folder stays open.
        const bool ok =
            ntfs_delete(aVolume, ("/" + path).c_str(), node, dir, name.Text, u8(name.Length)) == 0;
        ntfs_inode_close(dir);
        return ok;
    }
    // An unknown command fails, so main stops with status 1.
    return false;
}

} // namespace

// The single argument is the image file, and commands come from standard input until its end. The
// exit status is 2 for bad usage and 1 on the first mount failure or failed command; any later
// lines are not applied.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " IMAGE < commands\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        // One mount per command: a path looked up right after it was made in
        // the same mount is not always found.
        ntfs_volume* volume = ntfs_mount(argv[1], 0);
        if (!volume) {
            std::cerr << "cannot open " << argv[1] << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        const bool ok = Run(volume, line);
        // Saved before unmounting, which may change errno, so the message reports the command's
        // own error.
        const int err = errno;
        // A failed unmount counts as a failure even when the command itself succeeded.
        if (ntfs_umount(volume, FALSE) != 0 || !ok) {
            std::cerr << "failed: " << line << ": " << std::strerror(err) << "\n";
            return 1;
        }
    }
    return 0;
}
