/*
 * Times a program from its spawn to its first painted frame, with a private X server and session
 * bus or, without a display, by a line the program writes to its standard error.
 * PrivateDisplay::start must succeed before run, which watches new windows for damage over one X
 * connection kept between runs. Both ways of timing end by stopping the program and waiting for
 * the processes it orphaned, so that one start does not load the next. ScratchHome builds the
 * folders and the environment a measured program gets, while the two services inherit this
 * process's own.
 */
#include "firstframe.h"

#include <QDir>
#include <QFile>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Windows may be gone before their damage object is made or destroyed; that is not a failure.
int ignoreErrors(Display *, XErrorEvent *) {
    // Xlib ignores the value returned. What matters is that this replaces the default handler,
    // which would end the whole benchmark on such an error.
    return 0;
}

// Starts `arguments` with `outputFd`, when given, as its standard output (or `targetFd`).
pid_t spawn(const std::vector<std::string> &arguments, char **environment, int outputFd,
            int targetFd = STDOUT_FILENO) {
    // The pointers lead into the strings of `arguments`, which has to stay alive and unchanged
    // until the spawn returns.
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 does not carry close-on-exec, so a pipe end marked that way still
    // reaches the child, but only as `targetFd`.
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, targetFd);
    pid_t pid = -1;
    const int result =
        posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// The first line written to `fd`, waiting at most `timeoutMs`; empty on time-out or end.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The remaining time is cut to whole milliseconds, so one is added: with 0.4 ms left, poll
        // waits 1 ms instead of spinning on a zero timeout.
        if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        char c = 0;
        // Reading byte by byte takes nothing past the newline, so a later call on the same pipe
        // begins exactly at the next line.
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

// The environment as the NAME=value strings exec wants; `storage` keeps them alive.
std::vector<char *> environmentStrings(const QProcessEnvironment &environment,
                                       std::vector<std::string> &storage) {
    storage.clear();
    for (const QString &entry : environment.toStringList())
        storage.push_back(entry.toStdString());
    // The pointers are taken in a second pass, once `storage` has stopped growing; an earlier
    // push_back could move the strings and leave pointers dangling.
    std::vector<char *> envp;
    for (std::string &v : storage)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    return envp;
}

// Xvfb and the session bus: the only children of this process meant to outlive a start.
std::vector<pid_t> services;

// Orphans of a started program (Pelorin's version query outlives a quick start) come to this
// process, so each start can wait for them and none competes with the next start.
void adoptOrphans() {
    static const bool adopted = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)adopted;
}

// The kernel lists children under the thread that has them, so each thread's list is read. Ended
// children stay listed until they are waited for, and the services are left out.
std::vector<pid_t> ownChildren() {
    std::vector<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            // The piece after the last space is empty and converts to 0, which the test below
            // drops.
            const pid_t c = child.trimmed().toInt();
            if (c > 0 && std::find(services.begin(), services.end(), c) == services.end())
                found.push_back(c);
        }
    }
    return found;
}

// Lets leftovers end on their own, without a signal, for at most 15 seconds. The list is read anew
// each time because orphans may be handed over while this waits.
void awaitLeftovers() {
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    for (std::vector<pid_t> left = ownChildren(); !left.empty() && Clock::now() < deadline;
         left = ownChildren()) {
        // WNOHANG reaps those that have ended without letting one that is still running hold the
        // loop past its deadline.
        for (pid_t child : left)
            waitpid(child, nullptr, WNOHANG);
        usleep(5000);
    }
}

// Waits until the process has really ended, then clears the pid so that a second call does
// nothing. The guard also matters because kill treats zero and negative pids as groups of
// processes.
void stop(pid_t &pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

// Zero stands for a process that is gone or a field that is not there. The kernel's kB are units
// of 1024 bytes, so 31024 kB gives 31,768,576.
double residentBytes(pid_t pid, const char *field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) // "VmRSS:     31024 kB"
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0;
}

PrivateDisplay::~PrivateDisplay() {
    // The connection is closed while its server still runs; Xlib treats a lost server as fatal and
    // would end this process.
    if (m_display)
        XCloseDisplay(m_display);
    stop(m_bus);
    stop(m_server);
}

bool PrivateDisplay::start() {
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // Only the read end is closed on exec: Xvfb must inherit the write end under the very number
    // passed to -displayfd, where it writes the display number it chose.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    m_server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp", "-noreset"},
                     environ, -1);
    // With this copy closed, a server that dies gives end of file at once instead of using up the
    // 20 seconds.
    close(fds[1]);
    const std::string number = m_server > 0 ? readLine(fds[0], 20000) : std::string();
    close(fds[0]);
    if (number.empty()) {
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    // Registered so that awaitLeftovers does not take the server for a leftover and wait its full
    // time after each start.
    services.push_back(m_server);
    m_name = QStringLiteral(":") + QString::fromStdString(number);

    XSetErrorHandler(ignoreErrors);
    m_display = XOpenDisplay(m_name.toLocal8Bit().constData());
    int damageError = 0;
    if (!m_display || !XDamageQueryExtension(m_display, &m_damageEvent, &damageError)) {
        m_error = QStringLiteral("no X connection with DAMAGE on ") + m_name;
        return false;
    }
    // On the root window this mask reports the creation of top-level windows, which is where run
    // learns what to watch.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);

    if (pipe(fds) != 0)
        return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    m_bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, environ, fds[1]);
    close(fds[1]);
    services.push_back(m_bus);
    m_busAddress = QString::fromStdString(m_bus > 0 ? readLine(fds[0], 10000) : std::string());
    close(fds[0]);
    if (m_busAddress.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    return true;
}

FrameRun PrivateDisplay::run(const QString &program, const QProcessEnvironment &environment,
                             int idleMs) {
    FrameRun result;
    // Whatever the previous client left (its windows going away) must not count for this one.
    XSync(m_display, False);
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }

    // `envp` points into `variables`, so both must live until the spawn.
    std::vector<std::string> variables;
    std::vector<char *> envp = environmentStrings(environment, variables);

    adoptOrphans();
    std::vector<Damage> damages;
    // Taken just before the spawn, so creating and loading the process count towards the first
    // frame.
    const auto started = Clock::now();
    pid_t pid = spawn({program.toStdString()}, envp.data(), -1);
    if (pid <= 0) {
        result.error = QStringLiteral("could not start ") + program;
        return result;
    }

    const auto deadline = started + std::chrono::seconds(60);
    bool painted = false;
    const int fd = ConnectionNumber(m_display);
    while (!painted && Clock::now() < deadline) {
        while (XPending(m_display) && !painted) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify) {
                damages.push_back(
                    XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportNonEmpty));
                // Sent at once rather than left in Xlib's buffer, so the server begins watching
                // the new window as early as possible.
                XFlush(m_display);
            } else if (event.type == m_damageEvent + XDamageNotify) {
                // Extension events are numbered from a base the server assigns, hence the sum in
                // the test above. The first damage to whichever window is created counts as the
                // frame.
                result.firstFrameSeconds =
                    std::chrono::duration<double>(Clock::now() - started).count();
                painted = true;
            }
        }
        if (painted)
            break;
        // A match also reaps the child, so its pid must not be signalled afterwards.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            result.error = program + QStringLiteral(" ended before its first frame");
            return result;
        }
        pollfd p{fd, POLLIN, 0};
        // An X event wakes this immediately; the 2 ms only limit how late an early exit is
        // noticed.
        poll(&p, 1, 2);
    }
    if (!painted)
        result.error = program + QStringLiteral(" painted nothing within a minute");

    // A negative `idleMs` skips the memory figures, while 0 reads them right after the first
    // frame.
    if (painted && idleMs >= 0) {
        const auto idleEnd = Clock::now() + std::chrono::milliseconds(idleMs);
        while (Clock::now() < idleEnd) {
            // Events are still drained while idle, since unread ones would make poll return at
            // once and keep this process busy beside the measured one.
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
        }
        // Read before the program is stopped, as an ended process has no memory fields. VmHWM is
        // the highest resident size so far, so it includes the start itself.
        result.idleResidentBytes = residentBytes(pid, "VmRSS");
        result.peakResidentBytes = residentBytes(pid, "VmHWM");
    }

    stop(pid);
    awaitLeftovers();
    // The windows are usually gone by now; the errors this causes go to ignoreErrors, and the
    // XSync below collects them before the next run.
    for (Damage damage : damages)
        XDamageDestroy(m_display, damage);
    XSync(m_display, False);
    return result;
}

FrameRun reportedFirstFrame(const QString &program, const QProcessEnvironment &environment) {
    FrameRun result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(strerror(errno));
        return result;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    adoptOrphans();
    QProcessEnvironment reporting = environment;
    reporting.insert(QStringLiteral("PELORIN_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    std::vector<std::string> variables;
    std::vector<char *> envp = environmentStrings(reporting, variables);

    const auto started = Clock::now();
    pid_t pid = spawn({program.toStdString()}, envp.data(), fds[1], STDERR_FILENO);
    // The child now holds the write end, so its exit can show up as an end of the pipe.
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        result.error = QStringLiteral("could not start ") + program;
        return result;
    }
    // Other lines (Qt's warnings) may come first; an end of the pipe gives an empty line.
    bool reported = false;
    // An empty result may be a blank line, a time-out or the end of the pipe. The clock and
    // waitpid tell these apart, and a mere blank line reads on.
    for (;;) {
        const std::string line = readLine(fds[0], 60000);
        if (line.find(": window shown") != std::string::npos) {
            result.firstFrameSeconds =
                std::chrono::duration<double>(Clock::now() - started).count();
            reported = true;
            break;
        }
        if (line.empty() && Clock::now() - started > std::chrono::seconds(60))
            break;
        if (line.empty() && waitpid(pid, nullptr, WNOHANG) == pid) {
            // Already reaped, so stop below has to leave this pid alone.
            pid = -1;
            break;
        }
    }
    close(fds[0]);
    if (!reported)
        result.error = program + QStringLiteral(" reported no first frame");
    stop(pid);
    awaitLeftovers();
    return result;
}

ScratchHome::ScratchHome() {
    QDir root(m_root.path());
    for (const char *folder : {"home/.config", "home/.local/share", "home/.cache", "runtime"})
        root.mkpath(QString::fromLatin1(folder));
    // The runtime folder is for its owner alone, as the XDG rules ask of XDG_RUNTIME_DIR, and lies
    // beside the home, not inside it.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ScratchHome::environment(const PrivateDisplay *display) const {
    // Starts out empty, so the caller's own settings, such as its Qt variables or desktop session,
    // do not reach the measured program.
    QProcessEnvironment environment;
    const QString home = path();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       m_root.path() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    if (display) {
        environment.insert(QStringLiteral("DISPLAY"), display->name());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), display->busAddress());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        // No session at all, as on a build machine: a bus address nothing listens on.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + m_root.path() +
                               QStringLiteral("/no-bus"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    return environment;
}
