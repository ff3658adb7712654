// Large reads: the bytes, the ends and the errors that a reader sees through
// them are those of the source read directly, whatever the reads' sizes and
// wherever the reader goes back to (also with the next read made ahead on
// another thread).

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>

#include "scanning/GrepLargeReads.h"

using namespace trawlex;

namespace {

// Bytes in memory that fail with EIO from FailAt on and can be cut short.
class TFlakySource : public TGrepByteSource {
public:
    TFlakySource(QByteArray data, qint64 failAt) : FData(std::move(data)), FFailAt(failAt) {}
    qint64 Read(char* buffer, qint64 count) override {
        if (FPos >= FFailAt) {
            errno = EIO;
            return -1;
        }
        const qint64 n = std::min({count, qint64(FData.size()) - FPos, FFailAt - FPos});
        if (n <= 0)
            return 0;
        std::memcpy(buffer, FData.constData() + FPos, std::size_t(n));
        FPos += n;
        return n;
    }
    bool Seek(qint64 pos) override {
        if (pos < 0 || pos > FData.size())
            return false;
        FPos = pos;
        return true;
    }

private:
    QByteArray FData;
    qint64 FFailAt;
    qint64 FPos = 0;
};

QByteArray Numbered(qint64 size) {
    QByteArray data(size, '\0');
    char* p = data.data();
    for (qint64 i = 0; i < size; ++i)
        p[i] = char('a' + (i * 7 + i / 251) % 26);
    return data;
}

// One step of a reader: a read of Count bytes, or a seek to Pos (Count 0).
struct TStep {
    qint64 Count = 0;
    qint64 Pos = 0;
};

// What a reader sees at each step: the bytes of a read of Count bytes (made of
// as many reads as it takes), then its end or error; or the seek's answer.
QByteArray Replay(TGrepByteSource& source, const std::vector<TStep>& steps) {
    QByteArray seen;
    std::vector<char> buffer;
    for (const TStep& step : steps) {
        if (step.Count == 0) {
            seen += source.Seek(step.Pos) ? "[seek]" : "[no seek]";
            continue;
        }
        buffer.assign(std::size_t(step.Count), '\0');
        qint64 total = 0;
        while (total < step.Count) {
            errno = 0;
            const qint64 got = source.Read(buffer.data() + total, step.Count - total);
            if (got < 0)
                seen += "[error " + QByteArray::number(errno) + "]";
            if (got <= 0)
                break;
            total += got;
        }
        seen += QByteArray(buffer.data(), total) + "[" + QByteArray::number(total) + "]";
    }
    return seen;
}

TEST(GrepLargeReadsTest, ReaderSeesTheSourceAsReadDirectly) {
    struct TCase {
        const char* Name;
        qint64 ReadSize;
        qint64 Size;
        qint64 FailAt;
        qint64 MaxStep;
    };
    const TCase cases[] = {
        {"small reads, many edges", 100, 5000, 1 << 30, 70},
        {"small reads, error past the second", 100, 5000, 250, 70},
        {"read of one byte", 1, 300, 1 << 30, 5},
        {"large reads, reader's blocks", GrepLargeReadSize, 3 * GrepLargeReadSize + 17, 1 << 30, 40000},
        {"large reads, error inside the third", GrepLargeReadSize, 3 * GrepLargeReadSize,
         2 * GrepLargeReadSize + 5000, 40000},
        {"large reads, error at the second's start", GrepLargeReadSize, 3 * GrepLargeReadSize,
         GrepLargeReadSize, 40000},
    };
    for (const TCase& c : cases) {
        const QByteArray data = Numbered(c.Size);
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::mt19937 random(seed);
            std::vector<TStep> steps;
            qint64 pos = 0;
            for (int i = 0; i < 400 && pos < c.Size + c.MaxStep; ++i) {
                const unsigned pick = random() % 20;
                if (pick == 0) {
                    // Back a little, as a partial match read again does.
                    pos = std::max<qint64>(pos - qint64(random() % (2 * c.MaxStep)), 0);
                    steps.push_back({0, pos});
                } else if (pick == 1 && seed > 2) {
                    // Far back, to a block start (or past the end).
                    pos = qint64(random() % std::uint64_t(c.Size + 2));
                    steps.push_back({0, pos});
                } else {
                    const qint64 count = 1 + qint64(random() % std::uint64_t(c.MaxStep));
                    steps.push_back({count, 0});
                    pos += count;
                }
            }
            TFlakySource direct(data, c.FailAt);
            const QByteArray expected = Replay(direct, steps);
            TFlakySource flaky(data, c.FailAt);
            TGrepReadBuffer buffer(c.ReadSize);
            TGrepLargeReadSource large(flaky, buffer);
            EXPECT_EQ(Replay(large, steps), expected) << c.Name << ", seed " << seed;
        }
    }
}

} // namespace
