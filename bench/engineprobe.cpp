// Stands in for the engine when only its start matters: writes the monotonic clock at entry,
// in nanoseconds, to the file named by PELORIN_BENCH_PROBE_FILE, and ends at once. Answers the
// version query like the engine so the manager takes it for one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char **argv) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("2023.03.04");
            return 0;
        }
    }
    const char *path = std::getenv("PELORIN_BENCH_PROBE_FILE");
    if (!path)
        return 2;
    FILE *file = std::fopen(path, "w");
    if (!file)
        return 2;
    std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(file);
    return 0;
}
