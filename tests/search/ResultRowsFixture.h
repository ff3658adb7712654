/*
 * Builds records and ID3v1 tags for the row tests, and gives each test a fresh TResultRows list
 * with a TResultModel over it. SetUp installs a message handler and only then attaches a
 * QAbstractItemModelTester in Warning mode, so the tester's findings arrive as Qt warnings and are
 * collected. TearDown removes the tester first, restores the old handler, and fails the test if
 * anything was collected. Names reads the list directly, while Shown goes through the model and so
 * sees only what views see.
 */
#pragma once
// Records for the result rows' tests, and the fixture that watches the item
// model over the rows: every change it announces is checked by a model tester.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <QAbstractItemModelTester>
#include <QDateTime>

#include "platform/FileTimes.h"
#include "search/ResultModel.h"
#include "search/ResultRows.h"

namespace trawlex::test {

// Passes whole seconds plus the millisecond part times a million; 999 ms, for example, becomes
// 999000000.
inline FILETIME FileTimeOfUtc(const QDateTime& utc) {
    return FileTimeFromUnix(utc.toSecsSinceEpoch(), std::uint32_t(utc.time().msec()) * 1000000u);
}

inline std::unique_ptr<TTreeData> File(const QString& name, std::int64_t size = 0, std::uint32_t attr = 0) {
    auto data = std::make_unique<TTreeData>();
    data->Filename = name;
    data->CachedSize = size;
    data->Attr = attr;
    return data;
}

inline std::unique_ptr<TTreeData> Folder(const QString& name, std::int64_t size = 0) {
    return File(name, size, FILE_ATTRIBUTE_DIRECTORY);
}

// The tag is zeroed first, so each field is copied without a terminator, cut to its width, and its
// unused bytes stay zero.
inline std::unique_ptr<TID3v1Tag> Tag(const char* title, const char* year, std::uint8_t genre = 0) {
    auto tag = std::make_unique<TID3v1Tag>();
    std::memset(tag.get(), 0, sizeof(TID3v1Tag));
    std::memcpy(tag->TAGID, "TAG", 3);
    std::memcpy(tag->Title, title, std::min(std::strlen(title), sizeof tag->Title));
    std::memcpy(tag->Year, year, std::min(std::strlen(year), sizeof tag->Year));
    std::memcpy(tag->Artist, "Artist", 6);
    std::memcpy(tag->Album, "Album", 5);
    std::memcpy(tag->Comment, "Note  ", 6);
    tag->Genre = genre;
    return tag;
}

// Every test's model has a tester attached; its complaints fail the test.
class TResultRowsFixture : public testing::Test {
protected:
    void SetUp() override {
        Complaints().clear();
        FPreviousHandler = qInstallMessageHandler(&CollectComplaints);
        FTester = std::make_unique<QAbstractItemModelTester>(
            &FModel, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    // The tester goes while the handler still collects; the collected messages are then joined one
    // per line into the failure message.
    void TearDown() override {
        FTester.reset();
        qInstallMessageHandler(FPreviousHandler);
        EXPECT_TRUE(Complaints().isEmpty()) << Complaints().join(QLatin1Char('\n')).toStdString();
    }

    // A function-local static, because the handler is a plain function with no fixture to reach;
    // SetUp clears it for each test.
    static QStringList& Complaints() {
        static QStringList complaints;
        return complaints;
    }
    static void CollectComplaints(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Complaints().append(message);
    }

    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < FList.RowCount(); ++row)
            names.append(FList.RowData(row)->Filename);
        return names;
    }
    QString Shown(int row, int column, int role = Qt::DisplayRole) const {
        return FModel.data(FModel.index(row, column), role).toString();
    }

    TResultRows FList;
    TResultModel FModel{FList};
    std::unique_ptr<QAbstractItemModelTester> FTester;
    QtMessageHandler FPreviousHandler = nullptr;
};

} // namespace trawlex::test
