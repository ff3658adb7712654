// Prints the file version of each file named on the command line, as the
// version pass of the result list reads it.
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "core/VersionUtils.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    for (const QString& file : files)
        std::printf("%s %s\n", qPrintable(trawlex::GetFileVersionText(file)), qPrintable(file));
    return 0;
}
