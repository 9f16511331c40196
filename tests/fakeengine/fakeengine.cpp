// pelorin-fake-engine: stands in for yt-dlp in the manager suites. It plays one section of the
// scenario file named by PELORIN_FAKE_SCENARIO and appends one JSON line describing the run to
// PELORIN_FAKE_RECORD. The grammar is documented in tests/support/fakeengine.h.
//
// Plain C++ and POSIX on purpose: it starts fast and has no library whose behaviour could
// blur what a test checks.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. The list ends with a null pointer.
extern char **environ;

namespace {

// The version lives in a trailer at the end of the executable file: the text, its length in
// eight decimal digits, then this magic. Rewriting the file with another trailer is how a
// "--update-to" run changes what the next "--version" prints.
constexpr char trailerMagic[] = "PFVTRL01";
// The array's closing NUL is not written to the file, so it is not counted.
constexpr std::size_t magicSize = sizeof(trailerMagic) - 1;
constexpr std::size_t lengthSize = 8;
// Printed while the executable has no valid trailer or cannot be read.
constexpr char defaultVersion[] = "2023.03.04";

// Of this type because a signal handler reads it.
volatile sig_atomic_t termExitCode = 0;

// _exit may be called from a signal handler, while std::exit may not. Output still waiting in
// outBuffer is lost, so a scenario must flush first if that text matters.
void onTerm(int) {
    _exit(termExitCode);
}

// Asks the kernel for the path, since argv[0] may be relative or a bare name. readlink adds no
// closing NUL, so the string is built from the returned size. An empty result means failure.
std::string selfPath() {
    char buffer[4096];
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (size <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(size));
}

// False means the file could not be opened, and the contents are then left as they were.
bool readWholeFile(const std::string &path, std::string &contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    contents = all.str();
    return true;
}

// Splits the executable into its program bytes and the version of its trailer, if any.
std::optional<std::string> trailerVersion(const std::string &file, std::size_t *programSize) {
    *programSize = file.size();
    // The program size starts as the whole file, so each early return below means that there is no
    // trailer and every byte belongs to the program.
    if (file.size() < magicSize + lengthSize)
        return std::nullopt;
    if (file.compare(file.size() - magicSize, magicSize, trailerMagic) != 0)
        return std::nullopt;
    // With 1000 program bytes and the version "2024.01.02", the file ends in those 10 characters,
    // "00000010" and the magic, 1026 bytes in all. The length is read from 1010, and the program
    // size comes out as 1026 - 8 - 8 - 10 = 1000.
    const std::string digits = file.substr(file.size() - magicSize - lengthSize, lengthSize);
    const std::size_t length = std::strtoul(digits.c_str(), nullptr, 10);
    // A length larger than what precedes the trailer would make the unsigned subtraction below
    // wrap around.
    if (length > file.size() - magicSize - lengthSize)
        return std::nullopt;
    *programSize = file.size() - magicSize - lengthSize - length;
    return file.substr(*programSize, length);
}

std::string currentVersion() {
    std::string file;
    std::size_t programSize = 0;
    if (!readWholeFile(selfPath(), file))
        return defaultVersion;
    return trailerVersion(file, &programSize).value_or(defaultVersion);
}

// Writes a copy with the new trailer beside the executable and renames it over the original,
// so the running image is never modified in place.
// Replaces the executable with `updated` (temp file + rename), as a self-updater does.
bool replaceSelf(const std::string &updated) {
    const std::string path = selfPath();
    if (path.empty())
        return false;
    // The copy is in the same folder because rename cannot cross file systems, and the process id
    // keeps runs that update at the same moment from sharing it.
    const std::string temporary = path + ".update-" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped.
    while (written < updated.size()) {
        const ssize_t n = write(fd, updated.data() + written, updated.size() - written);
        // The executable has not been touched yet, so dropping the copy leaves the old version in
        // place.
        if (n <= 0) {
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // The umask can remove bits from the mode given to open; the new file must stay executable.
    fchmod(fd, 0755);
    close(fd);
    return rename(temporary.c_str(), path.c_str()) == 0;
}

// Cuts off the current trailer before adding the new one, so repeated updates do not pile trailers
// up.
bool setVersion(const std::string &version) {
    std::string file;
    std::size_t programSize = 0;
    if (!readWholeFile(selfPath(), file))
        return false;
    trailerVersion(file, &programSize);
    char digits[lengthSize + 1];
    // Zero-padded to the fixed width that trailerVersion reads back: a version of 10 characters
    // gives "00000010".
    std::snprintf(digits, sizeof(digits), "%08zu", version.size());
    return replaceSelf(file.substr(0, programSize) + version + digits + trailerMagic);
}

// Gives -1 for a character that is not a hexadecimal digit, which unescape uses to reject a bad
// \x.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// \n \r \t \\ and \xNN; anything else after a backslash stays as written.
std::string unescape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is copied as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == 'n') {
            out += '\n';
            ++i;
        } else if (next == 'r') {
            out += '\r';
            ++i;
        } else if (next == 't') {
            out += '\t';
            ++i;
        } else if (next == '\\') {
            out += '\\';
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && hexValue(text[i + 2]) >= 0 &&
                   hexValue(text[i + 3]) >= 0) {
            // For \xc3 this is 12 * 16 + 3 = 195. A scenario can write any single byte this way,
            // even one that is not valid UTF-8 by itself.
            out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            // Skips x and the two digits; the loop's own step moves past the backslash.
            i += 3;
        } else {
            // Only the backslash is added here, and the next pass copies the character after it.
            out += text[i];
        }
    }
    return out;
}

std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of UTF-8 text would be negative and pass for control
        // characters. As unsigned they are 0x80 or more and are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Writes everything to the descriptor; stdout is kept in our own buffer so a scenario decides
// where the reads split (flush, sleep and the end of the run empty it).
std::string outBuffer;

// Repeats short and interrupted writes. On any other error it gives up without a word, and the
// rest of the data is dropped.
void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void flushOut() {
    writeAll(STDOUT_FILENO, outBuffer.data(), outBuffer.size());
    outBuffer.clear();
}

// Text stays in the buffer until 65536 bytes have gathered, so a reader sees several small steps
// as one write unless a step in between empties it.
void out(const std::string &bytes) {
    outBuffer += bytes;
    if (outBuffer.size() >= (1u << 16))
        flushOut();
}

void err(const std::string &bytes) {
    // Keep the order of the two streams when they are merged.
    flushOut();
    writeAll(STDERR_FILENO, bytes.data(), bytes.size());
}

// Empties the buffer first, so the reader gets the earlier output before the pause and not after
// it.
void sleepMs(long ms) {
    flushOut();
    // 1500 ms become 1 second and 500000000 nanoseconds.
    timespec wanted{ms / 1000, (ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the time left in the same variable, and
    // the loop sleeps just that remainder.
    while (nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
    }
}

// "--update-to" wins wherever it stands, then "--version", then "--simulate". A run with none of
// them is a download.
std::string sectionOf(int argc, char **argv) {
    bool version = false, simulate = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--update-to") == 0)
            return "update";
        if (std::strcmp(argv[i], "--version") == 0)
            version = true;
        if (std::strcmp(argv[i], "--simulate") == 0)
            simulate = true;
    }
    if (version)
        return "version";
    return simulate ? "simulate" : "download";
}

// The how-many-th run of this section kind this is, counted in a file beside the scenario.
int countRun(const std::string &scenario, const std::string &section) {
    // Without a scenario there is no place for the counter, so each run is the first.
    if (scenario.empty())
        return 1;
    const std::string counter = scenario + ".runs";
    const int fd = open(counter.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return 1;
    // The lock is held from the reading to the appending, so two engines started together cannot
    // get the same number.
    flock(fd, LOCK_EX);
    std::string contents;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        contents.append(buffer, static_cast<std::size_t>(n));
    // Earlier lines of the same kind are added to 1: after "version", "simulate", "simulate" the
    // next simulate run is number 3.
    int run = 1;
    std::istringstream lines(contents);
    for (std::string line; std::getline(lines, line);)
        run += line == section ? 1 : 0;
    const std::string entry = section + "\n";
    lseek(fd, 0, SEEK_END);
    writeAll(fd, entry.data(), entry.size());
    flock(fd, LOCK_UN);
    close(fd);
    return run;
}

// What standard input is: "null" (the null device), "pipe", "tty" or "other".
std::string stdinKind() {
    struct stat in {};
    struct stat null {};
    if (fstat(STDIN_FILENO, &in) != 0)
        return "closed";
    // An open descriptor does not tell its path, so the null device is recognised by its device
    // number.
    if (S_ISCHR(in.st_mode) && stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev)
        return "null";
    if (S_ISFIFO(in.st_mode))
        return "pipe";
    return isatty(STDIN_FILENO) ? "tty" : "other";
}

// A missing or empty record path turns recording off. The line is built whole and appended under a
// lock, so engines running at once do not mix theirs.
void record(const char *recordPath, const std::string &section, int run, int argc, char **argv) {
    if (!recordPath || !*recordPath)
        return;
    std::string line = "{\"section\":" + jsonString(section) + ",\"run\":" + std::to_string(run) +
                       ",\"pid\":" + std::to_string(getpid()) +
                       ",\"pgid\":" + std::to_string(getpgrp()) +
                       ",\"stdin\":" + jsonString(stdinKind()) + ",\"argv\":[";
    for (int i = 0; i < argc; ++i)
        line += (i ? "," : "") + jsonString(argv[i]);
    line += "],\"env\":{";
    bool first = true;
    for (char **entry = environ; *entry; ++entry) {
        // The split is at the first equals sign, so a value may contain others: A=b=c gives the
        // name A and the value b=c.
        const char *equals = std::strchr(*entry, '=');
        if (!equals)
            continue;
        line += (first ? "" : ",") +
                jsonString(std::string(*entry, static_cast<std::size_t>(equals - *entry))) + ":" +
                jsonString(equals + 1);
        first = false;
    }
    line += "}}\n";
    const int fd = open(recordPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    flock(fd, LOCK_EX);
    writeAll(fd, line.data(), line.size());
    flock(fd, LOCK_UN);
    close(fd);
}

// A section may have both conditions, and then both must hold for it to be chosen.
struct Section {
    std::string name;
    std::optional<int> run;          // "#N"
    std::optional<std::string> with; // "~text": some argument contains the text
    std::vector<std::string> steps;
};

std::vector<Section> parseScenario(const std::string &text) {
    std::vector<Section> sections;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Since a line that starts with # is a comment, no step can begin with that character.
        if (line.empty() || line[0] == '#')
            continue;
        // "[simulate #2 ~cookies]" is for the second simulate run, if an argument contains
        // "cookies". The header is split at spaces before unescaping, so a space in the text is
        // written \x20.
        if (line[0] == '[' && line.back() == ']') {
            Section section;
            std::istringstream words(line.substr(1, line.size() - 2));
            words >> section.name;
            for (std::string word; words >> word;) {
                if (word[0] == '#')
                    section.run = std::atoi(word.c_str() + 1);
                else if (word[0] == '~')
                    section.with = unescape(word.substr(1));
            }
            sections.push_back(section);
            continue;
        }
        // Steps before the first header belong to no section and are dropped.
        if (!sections.empty())
            sections.back().steps.push_back(line);
    }
    return sections;
}

// The most specific section for this run: "#N" first, then "~text", then the plain one.
const Section *chooseSection(const std::vector<Section> &sections, const std::string &name, int run,
                             int argc, char **argv) {
    // These point into the caller's vector, which must outlive the result.
    const Section *plain = nullptr;
    const Section *matching = nullptr;
    for (const Section &section : sections) {
        if (section.name != name)
            continue;
        bool argumentsMatch = true;
        if (section.with) {
            argumentsMatch = false;
            // The search starts at 1, so the program's own path cannot match.
            for (int i = 1; i < argc; ++i)
                argumentsMatch = argumentsMatch || std::strstr(argv[i], section.with->c_str());
        }
        if (!argumentsMatch)
            continue;
        if (section.run) {
            // A section with the right number wins at once, even after others have matched. One
            // with another number is passed over and is no fallback.
            if (*section.run == run)
                return &section;
        } else if (section.with) {
            // Among sections of equal rank the first in the file wins.
            matching = matching ? matching : &section;
        } else {
            plain = plain ? plain : &section;
        }
    }
    return matching ? matching : plain;
}

// outBuffer is our own and not a stdio buffer, so std::exit alone would not write it.
[[noreturn]] void exitWith(int code) {
    flushOut();
    std::exit(code);
}

void floodProgress(long count) {
    char line[128];
    for (long i = 1; i <= count; ++i) {
        const double percent = 100.0 * static_cast<double>(i) / static_cast<double>(count);
        std::snprintf(line, sizeof(line), "__PELORIN_PROGRESS__%5.1f%%|  1.00MiB/s|00:%02ld\n",
                      percent, (count - i) % 60);
        out(line);
    }
}

void fill(long count, char c) {
    const std::string chunk(1 << 16, c);
    while (count > 0) {
        // 100000 bytes go out as one block of 65536 and one of 34464.
        const long n = count < static_cast<long>(chunk.size()) ? count : chunk.size();
        out(chunk.substr(0, static_cast<std::size_t>(n)));
        count -= n;
    }
}

void runStep(const std::string &step) {
    // Splits at the first space only, so the rest keeps its own spaces. A line without a space is
    // all verb.
    const std::size_t space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
    if (verb == "out") {
        out(unescape(rest) + "\n");
    } else if (verb == "err") {
        err(unescape(rest) + "\n");
    } else if (verb == "raw") {
        out(unescape(rest));
    } else if (verb == "rawerr") {
        err(unescape(rest));
    } else if (verb == "flush") {
        flushOut();
    } else if (verb == "sleep") {
        sleepMs(std::atol(rest.c_str()));
    } else if (verb == "wait") {
        flushOut();
        // pause returns after a handled signal, so only the loop keeps the process waiting until
        // something ends it.
        for (;;)
            pause();
    } else if (verb == "exit") {
        exitWith(std::atoi(rest.c_str()));
    } else if (verb == "kill") {
        flushOut();
        raise(std::atoi(rest.c_str()));
        // Reached only if the signal did not end the process; the scenario then goes on after five
        // seconds.
        sleepMs(5000);
    } else if (verb == "onterm") {
        if (rest == "ignore") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (rest == "default") {
            std::signal(SIGTERM, SIG_DFL);
        } else if (rest.rfind("exit ", 0) == 0) {
            // Stored before the handler is installed, so a SIGTERM that comes right after finds
            // the new code.
            termExitCode = std::atoi(rest.c_str() + 5);
            std::signal(SIGTERM, onTerm);
        }
    } else if (verb == "fill" || verb == "longline") {
        std::istringstream words(rest);
        long count = 0;
        // The letter may be omitted: the failed read leaves this default alone.
        std::string c = "a";
        words >> count >> c;
        fill(count, c.empty() ? 'a' : c[0]);
        if (verb == "longline")
            out("\n");
    } else if (verb == "flood") {
        floodProgress(std::atol(rest.c_str()));
    } else if (verb == "version") {
        out(currentVersion() + "\n");
    } else if (verb == "garbage") {
        // Only the file on disk changes. This run goes on with the image already loaded, and the
        // next start gets the new bytes.
        if (!replaceSelf(unescape(rest))) {
            err("fake engine: cannot rewrite itself\n");
            exitWith(70);
        }
    } else if (verb == "setversion") {
        if (!setVersion(rest)) {
            err("fake engine: cannot rewrite itself\n");
            exitWith(70);
        }
    } else if (verb == "touch" || verb == "write") {
        std::string path = rest, text;
        if (verb == "write") {
            // For "write" the path ends at the first space, while "touch" takes the whole rest as
            // the path.
            const std::size_t gap = rest.find(' ');
            path = rest.substr(0, gap);
            text = gap == std::string::npos ? "" : unescape(rest.substr(gap + 1));
        }
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    } else if (verb == "child") {
        // A helper process such as ffmpeg: it inherits the group, writes its id and sleeps.
        std::istringstream words(rest);
        std::string pidFile, mode;
        words >> pidFile >> mode;
        // fork copies outBuffer as well, so it is emptied first and the child has no text of its
        // parent's to write.
        flushOut();
        const pid_t child = fork();
        if (child == 0) {
            // The child inherits the parent's reaction to SIGTERM, so it sets its own whatever
            // "onterm" did before.
            if (mode == "ignoreterm")
                std::signal(SIGTERM, SIG_IGN);
            else
                std::signal(SIGTERM, SIG_DFL);
            const int null = open("/dev/null", O_RDWR);
            // If the child kept the engine's output pipes open, their reader would not see the end
            // when the engine exits.
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            for (int i = 0; i < 600; ++i)
                sleepMs(100);
            // After at least a minute the child leaves here, so it never plays the parent's
            // remaining steps.
            _exit(0);
        }
        std::ofstream file(pidFile, std::ios::trunc);
        file << child << "\n";
    } else if (verb == "readstdin") {
        // Reads its input to the end, as an engine asking a question would.
        char buffer[256];
        long total = 0;
        // With the null device as input this ends at once with 0 bytes. With a pipe it blocks
        // until every writer has closed it.
        for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof(buffer))) > 0;)
            total += n;
        out("stdin ended after " + std::to_string(total) + " bytes\n");
    } else if (verb == "cat") {
        std::string contents;
        if (readWholeFile(rest, contents))
            out(contents);
    } else {
        err("fake engine: unknown step: " + step + "\n");
        exitWith(64);
    }
}

} // namespace

// The run is counted and recorded before its first step, so a test can see that the engine has
// started while the scenario is still playing.
int main(int argc, char **argv) {
    const char *scenarioPath = std::getenv("PELORIN_FAKE_SCENARIO");
    const std::string scenario = scenarioPath ? scenarioPath : "";
    const std::string section = sectionOf(argc, argv);
    const int run = countRun(scenario, section);
    record(std::getenv("PELORIN_FAKE_RECORD"), section, run, argc, argv);

    std::string text;
    if (!scenario.empty())
        readWholeFile(scenario, text);
    const std::vector<Section> sections = parseScenario(text);
    const Section *chosen = chooseSection(sections, section, run, argc, argv);

    if (!chosen) {
        // Without a scenario it behaves like a quiet engine that succeeds.
        if (section == "version")
            out(currentVersion() + "\n");
        exitWith(0);
    }
    for (const std::string &step : chosen->steps)
        runStep(step);
    // A scenario without an "exit" step succeeds.
    exitWith(0);
}
