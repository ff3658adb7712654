#include "scanning/Grep.h"

namespace trawlex {

QString TGrep::NotRegExPattern() const {
    return FSearchPattern;
}
void TGrep::SetNotRegExPattern(const QString& Value) {
    FSearchPattern = QStringLiteral("\\Q") + Value + QStringLiteral("\\E");
}
bool TGrep::SearchFile(const QString& aFilename, TSearchCallback aCallback, QString& aErrMsg) {
    FSearchFilename = aFilename;
    FSearchCallback = std::move(aCallback);
    aErrMsg.clear();
    return false;
}

} // namespace trawlex
