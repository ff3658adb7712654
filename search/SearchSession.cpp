/*
 * Builds the session's engine: the constructor makes the row store, matchers and run, then the
 * volume route, hash pass, post-filter, export and row commands, each given references to parts
 * made before it. The setters afterwards pass a script, a describer or a row selection on to the
 * parts that use it.
 */
#include "search/SearchSession.h"

#include "core/SearchSettings.h"
#include "scanning/Grep.h"
#include "scanning/GrepFilename.h"
#include "search/CsvExport.h"
#include "search/MessageSink.h"
#include "search/PostFiltering.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/RowCommands.h"
#include "search/SearchRun.h"
#include "search/VolumeSnapshot.h"

namespace trawlex {

TSearchSession::TSearchSession(TSearchSettings& aSettings, std::unique_ptr<TProgressSink> aSink,
                               TMessageSink& aMessages)
    : FSettings(aSettings), FMessages(aMessages), FSink(std::move(aSink)), FRows(std::make_unique<TResultRows>()),
      FGrepFilename(std::make_unique<TGrepFilename>(false)), FGrepFile(std::make_unique<TGrep>()) {
    // The run takes the rows, name matcher and sink, which the member initializers have already
    // made.
    FRun = std::make_unique<TSearchRun>(FSettings, *FRows, *FGrepFilename, *FSink);
    FRun->SetMessageSink(&FMessages);
    // The volume route keeps the run, so it comes after it; the run is then pointed back at it.
    FVolume = std::make_unique<TVolumeSnapshot>(FSettings, *FRun, FMessages);
    FRun->SetVolumeSnapshotSearch(FVolume.get());
    // The shading reads the run's hash counts; the passes after the walk
    // (hashes, duplicates, contents, tags, versions) run through the post-filter.
    FRows->SetHashValues(&FRun->HashValues());
    FHashes = std::make_unique<THashPass>(*FRows, *FRun);
    FHashes->SetMessageSink(&FMessages);
    FPostFilter = std::make_unique<TPostFiltering>(FSettings, *FRows, *FRun, *FHashes, *FGrepFile);
    FPostFilter->SetMessageSink(&FMessages);
    FRun->SetPostFilter(FPostFilter.get());
    FExport = std::make_unique<TCsvExport>(*FRows, *FRun, FMessages);
    FCommands = std::make_unique<TRowCommands>(FSettings, *FRows, *FRun, *FHashes, *FPostFilter, FMessages);
    FRun->ResetStatus();
}

// Defined here, where the owned types are complete, so each unique_ptr can destroy its object.
TSearchSession::~TSearchSession() = default;

// The walk and the post-filtering both call the script, so both get it.
void TSearchSession::SetScriptRunners(TScriptRunners* aRunners) {
    FRun->SetScriptRunners(aRunners);
    FPostFilter->SetScriptRunners(aRunners);
}

void TSearchSession::SetSearchDescriber(TSearchDescriber* aDescriber) {
    FRun->SetSearchDescriber(aDescriber);
}

void TSearchSession::SetSelectedRows(const TSelectedRows& aSelected) {
    FCommands->SetSelectedRows(aSelected);
    FHashes->SetSelectedRows(aSelected);
    FPostFilter->SetSelectedRows(aSelected);
}

} // namespace trawlex
