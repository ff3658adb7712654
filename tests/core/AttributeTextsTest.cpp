/*
 * Checks attribute masks against their comma-separated names and their letter string, using a
 * table of cases. Names and letters come in a fixed order, not bit order. Mask 0 gives no names
 * but the letter "-", and bits without a name or letter add nothing.
 */
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "core/AttributeTexts.h"

namespace trawlex {
namespace {

TEST(AttributeTexts, NamesAndLetters) {
    struct TCase {
        std::uint32_t Attr;
        const char* Names;
        const char* Letters;
    };
    const TCase cases[] = {
        {0, "", "-"},
        {0x21, "Archive,Read-Only", "AR"},
        {0x8, "", ""}, // a bit without name or letter
        {0x10 | 0x2, "Hidden,Directory", "HD"},
        {0x400 | 0x200 | 0x100, "Reparse Point,Sparse File,Temporary", "JPT"},
        {0x80 | 0x2000 | 0x1000, "Normal,Not Indexed,Offline", "NIO"},
        {0x4 | 0x800 | 0x4000, "System,Compressed,Encrypted", "SCE"},
        {0x8000 | 0x10000 | 0x20000, "Integrity,Virtual,No Scrub Data", ""},
        {0x40000 | 0x400000 | 0x8, "Recall On Open,Recall On Data Access", ""},
        {0xFFFFFFFF,
         "Archive,Hidden,Read-Only,System,Directory,Compressed,Encrypted,Normal,Not Indexed,Offline,Reparse "
         "Point,Sparse File,Temporary,Integrity,Virtual,No Scrub Data,Recall On Open,Recall On Data Access",
         "AHRSDCENIOJPT"},
    };
    // Each failure prints the mask, so the failing row can be found.
    for (const TCase& c : cases) {
        EXPECT_EQ(AttributesToNames(c.Attr), QString::fromUtf8(c.Names)) << c.Attr;
        EXPECT_EQ(AttributesToLetters(c.Attr), QString::fromUtf8(c.Letters)) << c.Attr;
    }
}

} // namespace
} // namespace trawlex
