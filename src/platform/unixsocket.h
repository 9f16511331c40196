#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <optional>

// A stream socket in the file system, through the system's own calls: the toolkit's network
// module, with the libraries it brings, would be loaded before the window for this alone.
namespace UnixSocket {

// A connection to whoever listens at `path`, or -1 when nobody does.
int connectTo(const QString &path);
// Listens at `path` (replacing nothing: the caller removes a stale file first), reachable by
// this user only; -1 when it cannot. The file is put in place whole, never half made.
int listenAt(const QString &path);
// A waiting connection on a listening socket, non-blocking, or -1.
int accept(int listening);
// Writes all of `data`, waiting for room until the deadline.
bool writeAll(int fd, const QByteArray &data, const QDeadlineTimer &deadline);
// Reads up to and including the first line feed, waiting until the deadline; nothing when the
// peer ends first, the deadline passes or `limit` bytes come without one.
std::optional<QByteArray> readLine(int fd, const QDeadlineTimer &deadline, qsizetype limit);
// Appends what can be read now without waiting; false once the peer has ended or failed.
bool readAvailable(int fd, QByteArray &into);
void close(int fd);

} // namespace UnixSocket
