// Runs every script of tests/scripting/corpus. Each file says in comments
// what it must give:
//   // expect compile error ROW:COLUMN MESSAGE
//   // expect runtime error ROW:COLUMN MESSAGE
//   // expect: TEXT          (one printed line of __Test__, in order)
//   // stop when printed: TEXT (the host asks for a stop once TEXT is printed;
//                               the run must end stopped, not failed)
// A file without a compile error is compiled and its __Test__ run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "scripting/ScrMemo.h"
#include "scripting/ScriptDetails.h"
#include "scripting/engine/ScriptEngine.h"

using namespace trawlex;

namespace {

// Set by the build: __FILE__ is relative when a compiler cache rewrites paths.
QString CorpusDir() { return QStringLiteral(TRAWLEX_SCRIPT_CORPUS_DIR); }

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    const QStringList names = QDir(CorpusDir()).entryList({QStringLiteral("*.pas")}, QDir::Files, QDir::Name);
    for (const QString& n : names)
        files.push_back(n.toStdString());
    return files;
}

struct TExpectation {
    bool CompileError = false;
    bool RuntimeError = false;
    int Row = 0;
    int Column = 0;
    QString Message;
    QStringList Output;
    QString StopWhenPrinted;
};

TExpectation ReadExpectation(const QString& aSource) {
    TExpectation e;
    static const QRegularExpression error(
        QStringLiteral("//\\s*expect (compile|runtime) error (\\d+):(\\d+) (.*)$"));
    static const QRegularExpression output(QStringLiteral("//\\s*expect: ?(.*)$"));
    static const QRegularExpression stop(QStringLiteral("//\\s*stop when printed: ?(.*)$"));
    for (const QString& line : aSource.split(u'\n')) {
        const QString l = line.trimmed();
        if (const auto m = error.match(l); m.hasMatch()) {
            (m.captured(1) == QLatin1String("compile") ? e.CompileError : e.RuntimeError) = true;
            e.Row = m.captured(2).toInt();
            e.Column = m.captured(3).toInt();
            e.Message = m.captured(4).trimmed();
        } else if (const auto o = output.match(l); o.hasMatch()) {
            e.Output << o.captured(1);
        } else if (const auto st = stop.match(l); st.hasMatch()) {
            e.StopWhenPrinted = st.captured(1);
        }
    }
    return e;
}

class ScriptCorpus : public testing::TestWithParam<std::string> {};

TEST_P(ScriptCorpus, GivesWhatItsCommentsSay) {
    QFile file(CorpusDir() + u'/' + QString::fromStdString(GetParam()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(file.readAll());
    const TExpectation expected = ReadExpectation(source);

    // Compiled as the program compiles a user's script: with its classes,
    // libraries and constants.
    TScriptEngine engine;
    TScrMemo memo;
    TScriptDetails details(&engine, &memo);
    QStringList printed;
    engine.OnPrint = [&](const QString& aLine) { printed << aLine; };
    int compileEvents = 0, runtimeEvents = 0;
    TScriptErrorInfo error;
    engine.OnCompileError = [&](const TScriptErrorInfo& aError) {
        ++compileEvents;
        error = aError;
    };
    engine.OnRuntimeError = [&](const TScriptErrorInfo&) { ++runtimeEvents; };
    memo.SetLines(source.split(u'\n'));
    const bool compiled = details.Compile();
    if (expected.CompileError) {
        ASSERT_FALSE(compiled);
        EXPECT_EQ(compileEvents, 1);
        EXPECT_EQ(error.Message, expected.Message);
        EXPECT_EQ(error.Row, expected.Row);
        EXPECT_EQ(error.Column, expected.Column);
        EXPECT_FALSE(engine.Compiled());
        return;
    }
    ASSERT_TRUE(compiled) << error.Row << ":" << error.Column << " " << error.Message.toStdString();
    if (!expected.StopWhenPrinted.isEmpty())
        engine.OnPoll = [&] { return printed.contains(expected.StopWhenPrinted); };
    const TScriptRunResult run = engine.ExecuteSubroutine(QStringLiteral("__Test__"));
    if (!expected.StopWhenPrinted.isEmpty()) {
        EXPECT_FALSE(run.Ok);
        EXPECT_TRUE(run.Stopped);
        EXPECT_EQ(runtimeEvents, 0);
    } else if (expected.RuntimeError) {
        ASSERT_FALSE(run.Ok);
        EXPECT_EQ(runtimeEvents, 1);
        EXPECT_EQ(run.Error.Message, expected.Message);
        EXPECT_EQ(run.Error.Row, expected.Row);
        EXPECT_EQ(run.Error.Column, expected.Column);
    } else {
        EXPECT_TRUE(run.Ok) << run.Error.Row << ":" << run.Error.Column << " "
                            << run.Error.Message.toStdString();
        EXPECT_EQ(runtimeEvents, 0);
    }
    EXPECT_EQ(printed.join(u'\n').toStdString(), expected.Output.join(u'\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Files, ScriptCorpus, testing::ValuesIn(CorpusFiles()),
                         [](const testing::TestParamInfo<std::string>& aInfo) {
                             std::string name = aInfo.param.substr(0, aInfo.param.rfind('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
