/*
 * Keeps every constant a script may name in one table of names and 64-bit values, and serves it
 * two ways. An engine gets each one as an integer constant, in table order. An editor's word list
 * gets the names in a second order, given by index runs. The two loops are independent, so either
 * target may be absent.
 */
#include "scripting/ScriptConstants.h"

#include <array>
#include <cstdint>

#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

namespace {

// One row: a Latin-1 name and a value wide enough for INVALID_FILE_ATTRIBUTES and both 64-bit
// extremes.
struct TConstant {
    const char* Name;
    std::int64_t Value;
};

// In registration order. The values keep their full range (unsigned 32-bit
// and 64-bit extremes included); the script language has one integer type.
constexpr std::array<TConstant, 45> Constants{{
    {"FILE_ATTRIBUTE_READONLY", 1},
    {"FILE_ATTRIBUTE_HIDDEN", 2},
    {"FILE_ATTRIBUTE_SYSTEM", 4},
    {"FILE_ATTRIBUTE_DIRECTORY", 16},
    {"FILE_ATTRIBUTE_ARCHIVE", 32},
    {"FILE_ATTRIBUTE_DEVICE", 64},
    {"FILE_ATTRIBUTE_NORMAL", 128},
    {"FILE_ATTRIBUTE_TEMPORARY", 256},
    {"FILE_ATTRIBUTE_SPARSE_FILE", 512},
    {"FILE_ATTRIBUTE_REPARSE_POINT", 1024},
    {"FILE_ATTRIBUTE_COMPRESSED", 2048},
    {"FILE_ATTRIBUTE_OFFLINE", 4096},
    {"FILE_ATTRIBUTE_NOT_CONTENT_INDEXED", 8192},
    {"FILE_ATTRIBUTE_ENCRYPTED", 16384},
    {"FILE_ATTRIBUTE_VIRTUAL", 65536},
    {"INVALID_FILE_ATTRIBUTES", 4294967295LL},
    {"LessThanValue", -1},
    {"EqualsValue", 0},
    {"GreaterThanValue", 1},
    {"MaxInt", 2147483647LL},
    {"MaxInt32", 2147483647LL},
    {"MaxInt64", INT64_MAX},
    {"MinInt", -2147483648LL},
    {"MinInt32", -2147483648LL},
    {"MinInt64", INT64_MIN},
    {"EFLT_None", 0},
    {"EFLT_FullPath", 1},
    {"EFLT_JustFilenames", 2},
    {"EHT_None", 0},
    {"EHT_MD5", 1},
    {"EHT_SHA2", 2},
    {"EAttrs_DoNotCare", 0},
    {"EAttrs_MustHaveOneOf", 1},
    {"EAttrs_MustNotHaveOneOf", 2},
    {"EAttrs_MustHaveAllOf", 3},
    {"EAttrs_MustNotHaveAllOf", 4},
    {"EAttrs_Exact", 5},
    {"EAttrs_NotExact", 6},
    {"EFE_None", 0},
    {"EFE_ASCII", 1},
    {"EFE_ANSI", 2},
    {"EFE_UTF7", 3},
    {"EFE_UTF8", 4},
    {"EFE_Unicode", 5},
    {"EFE_BigEndianUnicode", 6},
}};

// The word list's order: rows 1 to 19, 26 to 31, 20 to 25, 32 to 45 (1-based).
constexpr std::array<std::pair<int, int>, 4> WordListRuns{{{0, 19}, {25, 31}, {19, 25}, {31, 45}}};

} // namespace

void TScriptConstants::AddConstants(TScriptEngine* aScriptEngine, QStringList* aAutoCompletion) {
    if (aScriptEngine)
        for (const TConstant& c : Constants)
            aScriptEngine->AddConstant(QString::fromLatin1(c.Name), TScriptValue::Integer(c.Value));
    // The runs are half-open index ranges that together cover 0 to 44 exactly once, so all 45
    // names are appended; the third run, 19 to 24, puts MaxInt to MinInt64 after the EFLT_ and
    // EHT_ names at 25 to 30.
    if (aAutoCompletion)
        for (const auto& [first, end] : WordListRuns)
            for (int i = first; i < end; ++i)
                aAutoCompletion->append(QString::fromLatin1(Constants[std::size_t(i)].Name));
}

} // namespace trawlex
