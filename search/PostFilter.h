#pragma once
// The work on the rows after all paths were walked (hashes, duplicates,
// contents, tags, versions and the script's post-filtering).

namespace trawlex {

class TPostFilter {
public:
    virtual ~TPostFilter() = default;
    virtual void PostFilter() = 0;
};

} // namespace trawlex
