#pragma once
// What every test program sets before Qt or the C library looks at the
// environment, so that a test binary run by hand gives the same results as
// under CTest, whatever locale and time zone the caller's shell has.

namespace trawlex::test {

// LC_ALL=C.UTF-8 and TZ=Europe/Berlin (a zone with daylight saving, so time
// conversions are tested across it); LANGUAGE is removed.
void PinTestEnvironment();

} // namespace trawlex::test
