#include "mainwindow/unattended/UnattendedRun.h"

#include "search/ConsoleProgressSink.h"
#include "search/CsvExport.h"

namespace trawlex {

TUnattendedRun::TUnattendedRun(const QStringList& aParams)
    : FRun(aParams, FSearchSettings, FFileKindList, std::make_unique<TConsoleProgressSink>(), FMessages, *this) {
    // Nobody is there to look at an export: the question after it is answered No.
    FRun.Session().Export().SetFileOpener([](const QString&) {});
}

TUnattendedRun::~TUnattendedRun() = default;

int TUnattendedRun::Execute() {
    if (FRun.StartUp() != TProgramRun::TStart::Abandoned)
        FRun.Close();
    return ProcessExitStatus(FMessages.ExitCode());
}

} // namespace trawlex
