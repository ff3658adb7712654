// Trawlex: a desktop file search. The search window and result list are still
// to come; until then the program reports its version.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::printf("Trawlex %d.%d.%d.%d\n", TRAWLEX_VERSION_MAJOR, TRAWLEX_VERSION_MINOR, TRAWLEX_VERSION_RELEASE,
                TRAWLEX_VERSION_BUILD);
    return 0;
}
