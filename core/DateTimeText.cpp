#include "core/DateTimeText.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include "core/LineFiles.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// Fixed for good: date texts written with one key cannot be read with another.
constexpr char16_t ScrambleKey[] = u"Vantorel Trawlex: date text key!";
constexpr int ScrambleKeyLength = 32;
static_assert(sizeof(ScrambleKey) / sizeof(char16_t) == ScrambleKeyLength + 1);

// The rotation for key position k (0-based): the sum of all key codes plus
// the code at k; only its remainder modulo 8 matters.
constexpr int KeyRotation(int k) {
    int sum = 0;
    for (int i = 0; i < ScrambleKeyLength; ++i)
        sum += ScrambleKey[i];
    return sum + ScrambleKey[k];
}

// A field of the digit text: the characters at From, at most Length of them
// (a text that ends early gives a shorter field, as a copy of that range
// would), digits only, so that signs or blanks never pass for a number.
bool DigitsField(const QString& text, qsizetype from, qsizetype length, int& value) {
    const qsizetype end = std::min(from + length, text.size());
    if (end <= from)
        return false;
    value = 0;
    for (qsizetype i = from; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// 0001-01-01 and the day after 9999-12-31, with a day to spare each side.
constexpr double MinYearOneTDate = -693595.0;
constexpr double MaxYear9999TDate = 2958467.0;

} // namespace

std::uint8_t RotateByte(std::uint8_t value, int count) {
    const int r = count % 8; // keeps the sign of Count
    if (r == 0)
        return value;
    const unsigned v = value;
    if (r > 0)
        return std::uint8_t((v >> r) | (v << (8 - r)));
    return std::uint8_t((v << -r) | (v >> (8 + r)));
}

QString ScrambleText(const QString& value, bool encode) {
    QByteArray input;
    if (encode) {
        input = value.toUtf8();
    } else {
        const QStringList items = value.simplified().split(u' ', Qt::SkipEmptyParts);
        input.reserve(items.size());
        for (const QString& item : items)
            input.append(char(StrToIntDef(item, 0) & 0xFF));
    }

    const int f = encode ? -1 : 1;
    QByteArray output(input.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < input.size(); ++i) {
        const int n = KeyRotation(int(i % ScrambleKeyLength));
        // i is 0-based: even i is an odd position.
        const int count = (i % 2 == 0) ? -f * n : f * n;
        output[i] = char(RotateByte(std::uint8_t(input[i]), count));
    }

    if (!encode)
        return TrimControls(QString::fromUtf8(output));
    QString result;
    result.reserve(output.size() * 4);
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (i > 0)
            result += u' ';
        result += QString::number(std::uint8_t(output[i]));
    }
    return result;
}

QString EncodeDateTimeText(TDate value) {
    // Outside these bounds no year from 1 to 9999 can come out; they also keep
    // the conversion below within its integer range.
    if (!std::isfinite(value) || value < MinYearOneTDate || value > MaxYear9999TDate)
        return QString();
    const QDateTime dt = TDateToDateTime(value);
    const QDate date = dt.date();
    const QTime time = dt.time();
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return QString();
    const QString digits =
        QString::asprintf("%.4d%.2d%.2d%.2d%.2d%.2d%.5d", date.year(), date.month(), date.day(), time.hour(),
                          time.minute(), time.second(), time.msec());
    return ScrambleText(digits, true);
}

TDate DecodeDateTimeText(const QString& text, TDate defaultValue) {
    const QString d = TrimControls(ScrambleText(text, false));
    if (d.isEmpty())
        return defaultValue;
    int year, month, day, hour, minute, second, msec;
    if (!DigitsField(d, 0, 4, year) || !DigitsField(d, 4, 2, month) || !DigitsField(d, 6, 2, day) ||
        !DigitsField(d, 8, 2, hour) || !DigitsField(d, 10, 2, minute) || !DigitsField(d, 12, 2, second) ||
        !DigitsField(d, 14, 5, msec))
        return defaultValue;
    if (year < 1 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, msec))
        return defaultValue;
    return EncodeTDate(QDate(year, month, day), QTime(hour, minute, second, msec));
}

} // namespace trawlex
