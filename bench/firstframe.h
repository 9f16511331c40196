#pragma once

// Start-up measurements of a whole program: the time from its process start to the first frame
// it paints on a private X server, and its resident memory once it sits idle.
//
// "Painted" is seen from the X server's side with the DAMAGE extension: every top-level window a
// client creates gets a damage object, and the first drawing into any of them is the first
// frame. The program needs no hook of its own, so Pelorin and the empty window are timed alike.

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

struct _XDisplay;

struct FrameRun {
    QString error; // empty when measured
    double firstFrameSeconds = 0;
    double idleResidentBytes = 0; // VmRSS after the idle wait
    double peakResidentBytes = 0; // VmHWM at the same moment
};

// An Xvfb on a display number it picks itself, with a session bus of its own, both ended with it.
class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    bool start();
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    QString busAddress() const { return m_busAddress; }

    // Starts `program` with exactly `environment`, waits for its first frame, then `idleMs`
    // more before reading its memory (none read when `idleMs` is negative), and ends it.
    FrameRun run(const QString &program, const QProcessEnvironment &environment, int idleMs);

private:
    QString m_error;
    QString m_name;
    QString m_busAddress;
    pid_t m_server = -1;
    pid_t m_bus = -1;
    _XDisplay *m_display = nullptr;
    int m_damageEvent = 0;
};

// Without an X server: starts `program` with PELORIN_EXIT_AFTER_FIRST_FRAME=1 added, which makes
// it write a line with ": window shown" to standard error once its first frame is painted, and
// times that line.
FrameRun reportedFirstFrame(const QString &program, const QProcessEnvironment &environment);

// A home of its own for one start: HOME, the XDG folders inside it, and a runtime folder.
class ScratchHome {
public:
    ScratchHome();
    bool ok() const { return m_root.isValid(); }
    QString path() const { return m_root.path() + QStringLiteral("/home"); }
    // The environment a desktop session on `display` would give a program, with nothing of this
    // machine's; without a display, the offscreen platform and no session bus.
    QProcessEnvironment environment(const PrivateDisplay *display) const;

private:
    QTemporaryDir m_root;
};

// VmRSS and VmHWM of a live process, in bytes; 0 when unreadable.
double residentBytes(pid_t pid, const char *field);
