// What one start of the packed engine costs: `--version` of the build's engine resource (the
// archive's current engine, or Debian's installed one in a build without the archive) against
// Debian's own yt-dlp script, which imports its installed package from its bytecode. Every engine
// run of the program (version query, analysis, each download) pays this start once.
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const std::string debianEngine = "/usr/bin/yt-dlp";
const std::string packedEngine = PELORIN_ENGINE_RESOURCE_FILE;

// Runs `program --version` with its output thrown away; true when it ended with code 0.
bool runVersion(const std::string &program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string name = program;
    std::string option = "--version";
    char *arguments[] = {name.data(), option.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void engineVersion(benchmark::State &state, const std::string &program, bool measured) {
    if (access(program.c_str(), X_OK) != 0) {
        state.SkipWithError(
            (program + " is not an executable (PELORIN_BUNDLE_ENGINE=OFF?)").c_str());
        return;
    }
    for (auto _ : state) {
        if (!runVersion(program)) {
            state.SkipWithError((program + " --version failed").c_str());
            return;
        }
    }
    if (measured)
        state.counters["max_ratio"] = 1.5;
}

} // namespace

BENCHMARK_CAPTURE(engineVersion, packed, packedEngine, true)
    ->Name("engine_version/packed")
    ->UseRealTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineVersion, debian, debianEngine, false)
    ->Name("engine_version/reference")
    ->UseRealTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
