// Trawlex: a desktop file search. The main window and the search window are
// still to come; until then the program reports its version.
#include <cstdio>

#include "core/VersionUtils.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    const QString text = QStringLiteral("Trawlex ") + trawlex::GetFileVersionText(QString());
    std::printf("%s\n", text.toLocal8Bit().constData());
    return 0;
}
