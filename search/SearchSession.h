#pragma once
// One search session: the engine assembled and connected in one place. It
// owns the run, the row store, the name and content matchers, the passes
// after the walk (hashes, post-filtering), the volume snapshot route, the
// export, the row commands and the progress sink, and wires them to each
// other and to the driver's message sink, script runners and describer. The
// main window, the unattended command line, the benches and the tests each
// hold one, so none repeats the wiring. Members are declared in the order
// they depend on each other: everything goes in the reverse order, by itself.

#include <memory>

#include "search/HashPass.h"

namespace trawlex {

struct TSearchSettings;
class TCsvExport;
class TGrep;
class TGrepFilename;
class TMessageSink;
class TPostFiltering;
class TProgressSink;
class TResultRows;
class TRowCommands;
class TScriptRunners;
class TSearchDescriber;
class TSearchRun;
class TVolumeSnapshot;

class TSearchSession {
public:
    // aSettings: the live search record, read by every search and pass; it
    // and aMessages (errors, warnings, questions) outlive the session. The
    // session owns aSink from here on.
    TSearchSession(TSearchSettings& aSettings, std::unique_ptr<TProgressSink> aSink, TMessageSink& aMessages);
    ~TSearchSession();
    TSearchSession(const TSearchSession&) = delete;
    TSearchSession& operator=(const TSearchSession&) = delete;

    TSearchSettings& Settings() { return FSettings; }
    TMessageSink& Messages() { return FMessages; }
    TProgressSink& Sink() { return *FSink; }
    TResultRows& Rows() { return *FRows; }
    const TResultRows& Rows() const { return *FRows; }
    TGrepFilename& GrepFilename() { return *FGrepFilename; }
    TGrep& GrepFile() { return *FGrepFile; }
    TSearchRun& Run() { return *FRun; }
    const TSearchRun& Run() const { return *FRun; }
    TVolumeSnapshot& Volume() { return *FVolume; }
    THashPass& Hashes() { return *FHashes; }
    TPostFiltering& PostFilter() { return *FPostFilter; }
    TCsvExport& Export() { return *FExport; }
    TRowCommands& RowCommands() { return *FCommands; }

    // The user script's entry points for the walk and the post-filtering;
    // null (the start) lets no script take part. They must outlive their
    // use by a search.
    void SetScriptRunners(TScriptRunners* aRunners);
    // The sentence of the description panel; none until set.
    void SetSearchDescriber(TSearchDescriber* aDescriber);
    // Where the passes and commands on selected rows take them from.
    void SetSelectedRows(const TSelectedRows& aSelected);

private:
    TSearchSettings& FSettings;
    TMessageSink& FMessages;
    std::unique_ptr<TProgressSink> FSink;
    std::unique_ptr<TResultRows> FRows;
    std::unique_ptr<TGrepFilename> FGrepFilename;
    std::unique_ptr<TGrep> FGrepFile;
    std::unique_ptr<TSearchRun> FRun;
    std::unique_ptr<TVolumeSnapshot> FVolume;
    std::unique_ptr<THashPass> FHashes;
    std::unique_ptr<TPostFiltering> FPostFilter;
    std::unique_ptr<TCsvExport> FExport;
    std::unique_ptr<TRowCommands> FCommands;
};

} // namespace trawlex
