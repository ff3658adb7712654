#pragma once
// The one way the program writes a file of its own (settings and other line
// files, CSV exports): the new content goes to a temporary file beside the
// target, which is given the old file's owner, group, extended attributes and
// mode, flushed to the disk and renamed over the old one only once complete,
// so a failure at any point leaves the old file as it was (and no temporary
// file behind). Where a new file cannot keep what the old one has (a file with
// more than one name, another user's file, a folder that takes no new files),
// the content is gathered aside and then written over the old file in place,
// with its space reserved first. Only regular files are replaced: a symbolic
// link to one is followed and its target updated; a FIFO or a character
// device (a pipe, a terminal, /dev/null) is written directly when the caller
// allows it; anything else (a folder, a block device, a link to nothing) is an
// error and stays as it was. A file the user may not write is refused.
// Temporaries that earlier writes left beside the file (a crash or a kill
// between creating and renaming one) are removed.

#include <functional>

#include <QByteArray>
#include <QString>

namespace trawlex {

class TFileReplacement {
public:
    enum class TStreams { Refused, WrittenDirectly };

    explicit TFileReplacement(TStreams aStreams = TStreams::Refused) : FStreams(aStreams) {}
    // Asked while a FIFO waits for its reader, or a pipe or terminal for room,
    // whether to give up at once (the step then fails with EINTR).
    void SetStopRequest(std::function<bool()> aStop) { FStop = std::move(aStop); }
    ~TFileReplacement() { Abandon(); }
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Prepares the replacement of FileName; False when it cannot be replaced
    // (ErrorText says why).
    bool Open(const QString& aFileName);
    // Appends bytes to the new content; False on a write error.
    bool Write(const char* aData, qsizetype aSize);
    bool Write(const QByteArray& aData) { return Write(aData.constData(), aData.size()); }
    // Makes the new content durable beside the target without putting it in
    // place yet, and lets go of the temporary's descriptor, so that many
    // files can be prepared and then committed together; False on failure.
    bool Prepare();
    // Puts the new content in place (preparing it first when that was not
    // done); False (the old file as it was) on failure.
    bool Commit();
    // Drops the new content and removes the temporary file; the old file stays.
    void Abandon();

    bool IsOpen() const { return FFd >= 0 || FPrepared; }
    // Whether the target is a FIFO or device written as it is.
    bool WritesDirectly() const { return FMode == TMode::Direct; }
    // Why the last step failed, without the file's name.
    const QString& ErrorText() const { return FError; }

private:
    enum class TMode { Rename, InPlace, Direct };

    bool Fail(int aErr);
    bool Fail(const QString& aText);
    bool OpenRename(bool aExists);
    bool OpenSpool();
    bool CommitRename();
    bool CommitInPlace();
    bool OpenStream(unsigned long long aDev, unsigned long long aIno);
    bool WriteStream(const char* aData, qsizetype aSize);

    TStreams FStreams;
    TMode FMode = TMode::Rename;
    QByteArray FTarget;
    QByteArray FTemp;
    int FFd = -1;
    bool FExists = false;
    // The old file's status (valid when FExists).
    unsigned FOldMode = 0;
    unsigned FOldUid = 0;
    unsigned FOldGid = 0;
    unsigned long long FOldDev = 0;
    unsigned long long FOldIno = 0;
    long long FWritten = 0;
    bool FPrepared = false; // renamed into place by Commit alone
    QString FError;
    std::function<bool()> FStop;
};

// Replaces the file's content by Data as a whole, as TFileReplacement does
// (FIFOs and devices are refused); ErrorText (when given) then starts with
// the file's name.
bool ReplaceFileContents(const QString& fileName, const QByteArray& data, QString* errorText = nullptr);

} // namespace trawlex
