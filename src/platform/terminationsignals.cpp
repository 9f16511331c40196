/*
 * Carries process signals from an asynchronous handler into the Qt event loop by way of a pipe.
 * The handler can reach no object, so the pipe's two ends are file-level state shared by it and
 * the live instance. That fixes the order: the constructor opens the pipe before it installs the
 * handlers, and the destructor restores the default actions before it closes the pipe.
 */
#include "platform/terminationsignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// Read end and write end; the handler reaches the write end through a global, as handlers do.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    // write() may change errno, and the code interrupted here may be about to read its own value.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal the loop will see.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (signalPipe[0] < 0)
        return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int signal : handledSignals)
        ::sigaction(signal, &standard, nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::readPipe() {
    unsigned char number = 0;
    // The read end is non-blocking, so this empties the pipe and stops instead of hanging the
    // event loop.
    while (::read(signalPipe[0], &number, 1) == 1)
        emit received(number);
}
