#pragma once
// The sentence that describes the current search, made by the search window.

#include <QString>

namespace trawlex {

class TSearchDescriber {
public:
    virtual ~TSearchDescriber() = default;
    virtual QString DescribeSearch() = 0;
};

} // namespace trawlex
