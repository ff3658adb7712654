/*
 * Runs desktop-file-validate, looked up with FindProgramInPath, on one file and waits up to 60
 * seconds for it. A missing validator and a timeout each return a fixed message.
 */
#include "common/DesktopValidate.h"

#include <QProcess>

#include "platform/Processes.h"

namespace trawlex::test {

QString DesktopFileProblems(const QString& fileName) {
    const QString validator = FindProgramInPath(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        return QStringLiteral("desktop-file-validate is not installed");
    QProcess process;
    process.start(validator, {fileName});
    if (!process.waitForFinished(60000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString report = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // A non-zero exit or any error or warning line fails the file, but hint lines alone pass. An
    // empty report falls back to the exit status, e.g. "exit status 1".
    if (process.exitCode() != 0 || report.contains(QLatin1String("error:")) ||
        report.contains(QLatin1String("warning:")))
        return report.isEmpty() ? QStringLiteral("exit status %1").arg(process.exitCode()) : report;
    return QString();
}

} // namespace trawlex::test
