#pragma once
// The work on the rows after all paths were walked (hashes, duplicates,
// contents, tags, versions and the script's post-filtering).

namespace trawlex {

struct TTreeData;

class TPostFilter {
public:
    virtual ~TPostFilter() = default;
    // The walks of a run start; the work on the rows may begin on each row as
    // it is found, never deciding anything before PostFilter does.
    virtual void WalksStart() {}
    // A row the walks have just added.
    virtual void RowFound(const TTreeData& /*aData*/) {}
    // The run is over, post-filtered or not: work begun for it is dropped.
    virtual void RunEnds() {}
    virtual void PostFilter() = 0;
};

} // namespace trawlex
