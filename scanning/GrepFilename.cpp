#include "scanning/GrepFilename.h"

namespace trawlex {

class TPcre2Code16 {};

TGrepFilename::TGrepFilename(bool aCaseSensitive) {
    (void)aCaseSensitive;
}
TGrepFilename::~TGrepFilename() = default;
void TGrepFilename::SetRegExPattern(const QString& aPattern) {
    FPattern = aPattern;
}
bool TGrepFilename::MatchingFilename(const QString& aFilename) const {
    return aFilename.contains(FPattern);
}
QString TGrepFilename::CheckSearchString(const QString&, bool, int& Offset) {
    Offset = -1;
    return {};
}
bool TGrepFilename::TestCaseless() {
    return false;
}
bool TGrepFilename::TestCase() {
    return false;
}
bool TGrepFilename::CaseSensitive() const {
    return false;
}
bool TGrepFilename::SetAndMatch(const QString& aPattern, const QString& aSubject) {
    SetRegExPattern(aPattern);
    return MatchingFilename(aSubject);
}

} // namespace trawlex
