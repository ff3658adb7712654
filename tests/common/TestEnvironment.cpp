/*
 * Exports the fixed locale and time zone and drops LANGUAGE. Then tzset and setlocale make the C
 * library reread them.
 */
#include "common/TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace trawlex::test {

void PinTestEnvironment() {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Europe/Berlin", 1);
    unsetenv("LANGUAGE");
    tzset();
    std::setlocale(LC_ALL, "");
}

} // namespace trawlex::test
