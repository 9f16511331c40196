// What one start of the packed engine costs: `--version` of the build's engine resource (the
// archive's current engine, or Debian's installed one in a build without the archive) against
// Debian's own yt-dlp script, which imports its installed package from its bytecode. Every engine
// run of the program (version query, analysis, each download) pays this start once.
//
// And what an updated engine costs to start: the engine's own updater writes its release zip,
// which carries no bytecode; the program then adds it with `pack-engine.py --recompile`. The
// stand-in for the release is the packed engine with its bytecode taken out.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const std::string debianEngine = "/usr/bin/yt-dlp";
const std::string packedEngine = PELORIN_ENGINE_RESOURCE_FILE;
const std::string packer = PELORIN_ENGINE_PACKER;

// The release stand-in, once without and once with the bytecode the program adds after an
// update; empty when they could not be made.
struct UpdatedEngines {
    std::string withoutBytecode;
    std::string recompiled;
};

const UpdatedEngines &updatedEngines() {
    static const UpdatedEngines engines = [] {
        UpdatedEngines made;
        char folder[] = "/tmp/pelorin-bench-engine-XXXXXX";
        if (!mkdtemp(folder) || access(packedEngine.c_str(), X_OK) != 0)
            return made;
        static const std::string removal = std::string("rm -rf '") + folder + "'";
        std::atexit([] { [[maybe_unused]] const int status = std::system(removal.c_str()); });
        const std::string bare = std::string(folder) + "/bare";
        const std::string recompiled = std::string(folder) + "/recompiled";
        // The first line and every entry but the bytecode, as the release zip has them.
        const std::string strip = "/usr/bin/python3 -c 'import sys, zipfile\n"
                                  "src, out = sys.argv[1], sys.argv[2]\n"
                                  "data = open(src, \"rb\").read()\n"
                                  "head = data[:data.index(b\"\\n\") + 1]\n"
                                  "with open(out, \"wb\") as f:\n"
                                  "    f.write(head)\n"
                                  "    with zipfile.ZipFile(src) as a, zipfile.ZipFile(f, \"w\", "
                                  "zipfile.ZIP_DEFLATED) as b:\n"
                                  "        [b.writestr(i, a.read(i)) for i in a.infolist() if not "
                                  "i.filename.endswith(\".pyc\")]\n"
                                  "' '" +
                                  packedEngine + "' '" + bare + "' && chmod 755 '" + bare +
                                  "' && cp '" + bare + "' '" + recompiled +
                                  "' && /usr/bin/python3 '" + packer + "' --recompile '" +
                                  recompiled + "' >/dev/null";
        if (std::system(strip.c_str()) != 0)
            return made;
        made.withoutBytecode = bare;
        made.recompiled = recompiled;
        return made;
    }();
    return engines;
}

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

// One start of an updated engine against one of the packed engine.
void updatedEngineVersion(benchmark::State &state, int which) {
    const UpdatedEngines &engines = updatedEngines();
    const std::string program = which == 0   ? packedEngine
                                : which == 1 ? engines.recompiled
                                             : engines.withoutBytecode;
    if (program.empty()) {
        state.SkipWithError("the updated engine could not be made from the packed one");
        return;
    }
    engineVersion(state, program, false);
    if (which == 1)
        state.counters["max_ratio"] = 1.2;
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

BENCHMARK_CAPTURE(updatedEngineVersion, reference, 0)
    ->Name("engine_update_start/reference")
    ->UseRealTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(updatedEngineVersion, recompiled, 1)
    ->Name("engine_update_start/recompiled")
    ->UseRealTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(updatedEngineVersion, without_bytecode, 2)
    ->Name("engine_update_start/without_bytecode")
    ->UseRealTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
