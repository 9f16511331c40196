/*
 * Answers HTTP requests on a loopback port from a worker object living on its own thread, while
 * the public class stays on the caller's side. Data received on a socket is gathered until the
 * blank line that ends the head, parsed once, noted in the journal and then matched against the
 * routes by path. Answers leave in one of three ways: in a single write, in timed small pieces, or
 * in pieces that follow the socket's drain. The journal is the state both threads share, and its
 * mutex guards every access to it. Starting and stopping cross to the worker thread with blocking
 * calls, so that thread's event loop must be running for both.
 */
#include "mediaserver.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <optional>

namespace {

// One piece per tick makes about 4 KiB a second, slow enough for a caller to act while the body is
// still under way.
constexpr qsizetype trickleBytes = 1024;
constexpr int trickleIntervalMs = 250;
// Twelve pieces of the trickle: three seconds.
constexpr int slowPagePadding = 12 * 1024;
// Tested only while the blank line is still missing, so it bounds how much an unfinished head can
// pile up.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
// A streamed body is read in pieces of this size, and only while the socket's buffer is below it.
constexpr qsizetype streamPiece = 256 * 1024;

// The parts of a request head that routing and range handling use; other headers are dropped by
// the parser.
struct Request {
    QByteArray method;
    // Percent-decoded and without the query, which is the form the routes, the journal and hits()
    // compare.
    QString path;
    QByteArray range; // the Range header's value, empty when absent
};

// Takes the head without its closing blank line. Lines are split at the line feed and trimmed,
// which also removes the carriage return. The request line needs at least a method and a target;
// the protocol version is not looked at.
std::optional<Request> parseRequest(const QByteArray &head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 2)
        return std::nullopt;
    Request request;
    request.method = first[0];
    // The query is cut before decoding, so an encoded question mark (%3F) stays part of the name.
    // "/media/a%3Fb.mp4?x=1" becomes "/media/a?b.mp4".
    QByteArray target = first[1];
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    request.path = QUrl::fromPercentEncoding(target);
    // Header names are matched without regard to case, and a repeated Range header replaces the
    // earlier one.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
            request.range = line.mid(colon + 1).trimmed();
    }
    return request;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Error";
    }
}

// `length` is the length of the body that a GET would carry, so a HEAD answer announces the same
// size while sending nothing after the head. Each line in `extra` must bring its own line ending,
// because the last "\r\n" here is the blank line that closes the head.
QByteArray head(int status, const QByteArray &type, qsizetype length,
                const QByteArray &extra = {}) {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                      "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(length) +
                      "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n" + extra + "\r\n";
    return text;
}

// The part of a body a Range header asks for: [first, last], or nothing when unsatisfiable.
std::optional<std::pair<qsizetype, qsizetype>> byteRange(const QByteArray &range, qsizetype size) {
    // One range is understood. A list such as "bytes=0-1,5-6" or another unit does not match and
    // ends as unsatisfiable, like a range beyond the end.
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(range));
    if (!match.hasMatch() || size == 0)
        return std::nullopt;
    const QString from = match.captured(1);
    const QString to = match.captured(2);
    // Both ends are inclusive and start out covering the whole body. With a size of 1000,
    // "bytes=900-2000" is clipped to 900-999, "bytes=-200" gives 800-999, and "bytes=-5000" is
    // held at 0 and gives everything.
    qsizetype first = 0;
    qsizetype last = size - 1;
    if (from.isEmpty()) {
        if (to.isEmpty())
            return std::nullopt;
        first = std::max<qsizetype>(0, size - to.toLongLong()); // suffix: the last N bytes
    } else {
        first = from.toLongLong();
        if (!to.isEmpty())
            last = std::min<qsizetype>(last, to.toLongLong());
    }
    // Catches a start past the end, reversed bounds, and "bytes=-0", whose start equals the size.
    if (first > last || first >= size)
        return std::nullopt;
    return std::make_pair(first, last);
}

// What part of a body of `size` bytes an answer carries, and the head that announces it.
struct Span {
    // Inclusive offsets, so the body part holds last - first + 1 bytes.
    qsizetype first = 0;
    qsizetype last = 0;
    QByteArray head;
};

// The span a request asks for; none (with the 416 head already in `refusal`) when the range
// cannot be satisfied.
std::optional<Span> spanFor(const Request &request, qsizetype size, const QByteArray &type,
                            QByteArray *refusal) {
    // Callers turn away empty bodies beforehand, since a size of 0 would make the last offset -1
    // here.
    if (request.range.isEmpty())
        return Span{0, size - 1, head(200, type, size)};
    const auto range = byteRange(request.range, size);
    if (!range) {
        *refusal =
            head(416, type, 0, "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");
        return std::nullopt;
    }
    // For "bytes=100-199" of 1000 bytes the head says "bytes 100-199/1000" and a Content-Length of
    // 100.
    const auto [first, last] = *range;
    const QByteArray extra = "Content-Range: bytes " + QByteArray::number(first) + '-' +
                             QByteArray::number(last) + '/' + QByteArray::number(size) + "\r\n";
    return Span{first, last, head(206, type, last - first + 1, extra)};
}

// The name is percent-encoded, so quotes or spaces in it cannot break the src attribute, and
// parseRequest() decodes it again when the video is fetched. The title goes in untouched, so the
// caller does any escaping. One video gives NAME.mp4, while three give NAME-1.mp4 to NAME-3.mp4.
QByteArray pageBytes(const QString &name, const QString &titleMarkup, int videos) {
    QByteArray body;
    const QByteArray source = "/media/" + QUrl::toPercentEncoding(name);
    for (int i = 1; i <= videos; ++i) {
        const QByteArray suffix = videos == 1 ? QByteArray() : "-" + QByteArray::number(i);
        body += "<video controls src=\"" + source + suffix + ".mp4\"></video>";
    }
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + titleMarkup.toUtf8() +
           "</title></head>\n<body>" + body + "</body></html>\n";
}

} // namespace

// Does the network work of MediaServer. It is built on the caller's thread and moved before use;
// from then on its sockets, timers and file cache are touched on the server thread alone, and just
// the journal needs locking.
class MediaServerWorker : public QObject {
public:
    MediaServerWorker(TestMedia media, std::shared_ptr<MediaServer::Journal> journal)
        : m_media(std::move(media)), m_journal(std::move(journal)) {}

    // Runs on the worker thread.
    quint16 listen(QString *error) {
        // Created here rather than in the constructor, so the server belongs to the thread whose
        // event loop delivers its connections. As a child of the worker it is deleted with it.
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0)) {
            *error = m_server->errorString();
            return 0;
        }
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptAll(); });
        return m_server->serverPort();
    }

private:
    // Takes connections until none is pending, as one signal may stand for several. Each socket
    // deletes itself after disconnecting, and the timers and devices made for its answer are its
    // children, so they go with it.
    void acceptAll() {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // A head may arrive over several reads, so the search runs again on everything
                // gathered so far.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    if (buffer->size() > maxHeaderBytes)
                        socket->abort();
                    return;
                }
                const std::optional<Request> request = parseRequest(buffer->left(end));
                // One request per connection: later bytes are ignored.
                QObject::disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
                if (!request) {
                    socket->abort();
                    return;
                }
                serve(socket, *request);
            });
        }
    }

    // Runs before the method check, so requests refused with 405 are in the journal too and count
    // as hits.
    void record(const Request &request) {
        QString line = QString::fromLatin1(request.method) + u' ' + request.path;
        if (!request.range.isEmpty())
            line += u' ' + QString::fromLatin1(request.range);
        QMutexLocker lock(&m_journal->mutex);
        m_journal->requests.append(line);
        m_journal->paths.append(request.path);
    }

    // True the first time this path is asked for.
    bool refuseOnce(const QString &path) {
        // Test and append happen under one lock, so a path cannot be added twice. A HEAD request
        // uses up the refusal just as a GET does.
        QMutexLocker lock(&m_journal->mutex);
        if (m_journal->forbiddenServed.contains(path))
            return false;
        m_journal->forbiddenServed.append(path);
        return true;
    }

    // Reads a file once and keeps its bytes. A file that cannot be opened is kept as an empty
    // array, so it is not tried again and sendFile() answers 404. The reference holds until the
    // next insertion into the hash, so it should not be kept across another call.
    const QByteArray &file(const QString &path) {
        auto it = m_files.find(path);
        if (it == m_files.end()) {
            QFile in(path);
            it = m_files.insert(path, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
        }
        return it.value();
    }

    // Picks the answer by prefix and extension, first match wins. The size checks demand a name
    // before the extension, so "/media/.mp4" is a 404. Where two slashes are required, the name
    // must stand directly under the route's folder.
    void serve(QTcpSocket *socket, const Request &request) {
        record(request);
        const bool headOnly = request.method == "HEAD";
        if (request.method != "GET" && !headOnly) {
            finishWith(socket, head(405, "text/plain", 0));
            return;
        }
        const QString &path = request.path;
        const QString name = path.section(u'/', -1);
        const bool mp4 = name.endsWith(QLatin1String(".mp4")) && name.size() > 4;

        if (path.startsWith(QLatin1String("/media/")) && mp4) {
            sendFile(socket, request, m_media.progressive, "video/mp4", headOnly, false);
        } else if (path.startsWith(QLatin1String("/slow/")) && mp4) {
            sendFile(socket, request, m_media.progressive, "video/mp4", headOnly, true);
        } else if (path.startsWith(QLatin1String("/forbidden-once/")) && mp4) {
            if (refuseOnce(path)) {
                const QByteArray body = "Forbidden\n";
                finishWith(socket, head(403, "text/plain", body.size()) + body);
            } else {
                sendFile(socket, request, m_media.progressive, "video/mp4", headOnly, false);
            }
        } else if (path.startsWith(QLatin1String("/media/")) && path.count(u'/') == 2 &&
                   name.endsWith(QLatin1String(".wav")) && name.size() > 4) {
            // The file is a child of the socket, so it stays open for as long as stream() reads
            // from it and closes when the socket goes.
            const MadeMedia &wave = TestMedia::longWave();
            auto *file = new QFile(wave.path, socket);
            if (!wave.ok() || !file->open(QIODevice::ReadOnly))
                notFound(socket);
            else
                stream(socket, request, file, "audio/wav", headOnly);
        } else if (path.startsWith(QLatin1String("/page/")) && path.count(u'/') == 2 &&
                   name.endsWith(QLatin1String(".html")) && name.size() > 5) {
            // Removes ".html" to get the name given to addPage(). An unknown name yields an empty
            // array, taken as not found.
            const QByteArray page = this->page(name.chopped(5));
            if (page.isEmpty()) {
                notFound(socket);
            } else {
                auto *buffer = new QBuffer(socket);
                buffer->setData(page); // shared, not copied
                buffer->open(QIODevice::ReadOnly);
                stream(socket, request, buffer, "text/html; charset=utf-8", headOnly);
            }
        } else if (path.startsWith(QLatin1String("/slow-page/")) && path.count(u'/') == 2 &&
                   name.endsWith(QLatin1String(".html")) && name.size() > 5) {
            const QByteArray page = this->page(name.chopped(5));
            if (page.isEmpty()) {
                notFound(socket);
            } else {
                // A comment long enough that every read of the page takes a few seconds.
                const QByteArray body =
                    page + "<!-- " + QByteArray(slowPagePadding, 'x') + " -->\n";
                const QByteArray header = head(200, "text/html; charset=utf-8", body.size());
                if (headOnly)
                    finishWith(socket, header);
                else
                    trickle(socket, header, body);
            }
        } else if (path.startsWith(QLatin1String("/feed/")) && path.count(u'/') == 2 &&
                   name.endsWith(QLatin1String(".xml")) && name.size() > 4) {
            QMutexLocker lock(&m_journal->mutex);
            // Copies the feed out and releases the lock before writing, so the caller's thread is
            // not held up by the answer.
            const QByteArray feed = m_journal->feeds.value(name.chopped(4));
            lock.unlock();
            if (feed.isEmpty())
                notFound(socket);
            else
                finishWith(socket, head(200, "application/rss+xml", feed.size()) +
                                       (headOnly ? QByteArray() : feed));
        } else if (path.startsWith(QLatin1String("/dash/")) && path.count(u'/') == 2 &&
                   name.endsWith(QLatin1String(".mpd")) && name.size() > 4) {
            sendFile(socket, request, m_media.dashManifest, "application/dash+xml", headOnly,
                     false);
        } else if (path.startsWith(QLatin1String("/dash/")) && path.count(u'/') == 2 &&
                   name.endsWith(QLatin1String(".m4s")) && !name.startsWith(u'.')) {
            sendFile(socket, request, m_media.dashFolder + u'/' + name, "video/mp4", headOnly,
                     false);
        } else {
            notFound(socket);
        }
    }

    void notFound(QTcpSocket *socket) {
        const QByteArray body = "Not Found\n";
        finishWith(socket, head(404, "text/plain", body.size()) + body);
    }

    // Answers from the cached bytes of a file, whole or in part. The range is settled first, so a
    // slow answer trickles just the part asked for and a HEAD request gets the head that a GET
    // would.
    void sendFile(QTcpSocket *socket, const Request &request, const QString &path,
                  const QByteArray &type, bool headOnly, bool slow) {
        const QByteArray &content = file(path);
        if (content.isEmpty()) {
            notFound(socket);
            return;
        }
        QByteArray refusal;
        const std::optional<Span> span = spanFor(request, content.size(), type, &refusal);
        if (!span) {
            finishWith(socket, refusal);
            return;
        }
        const auto [first, last, header] = *span;
        const QByteArray body = content.mid(first, last - first + 1);
        if (headOnly) {
            finishWith(socket, header);
        } else if (!slow) {
            finishWith(socket, header + body);
        } else {
            trickle(socket, header, body);
        }
    }

    // Sends `body` one piece per interval, then closes.
    void trickle(QTcpSocket *socket, const QByteArray &header, const QByteArray &body) {
        // The head goes out at once, and the first piece of the body follows one interval later.
        socket->write(header);
        auto *timer = new QTimer(socket);
        // The count is shared because it must outlive this call and carry over from tick to tick.
        // A body of 2500 bytes goes as 1024, 1024 and 452; the count then stands at 3072, which
        // ends the timer on the third tick.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            socket->write(body.mid(*sent, trickleBytes));
            *sent += trickleBytes;
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(trickleIntervalMs);
    }

    // Sends the asked part of `body` (open for reading, owned by the socket) piece by piece as
    // the socket drains, so a big body never sits in memory twice.
    void stream(QTcpSocket *socket, const Request &request, QIODevice *body, const QByteArray &type,
                bool headOnly) {
        // An empty body has no valid offsets for spanFor(), so it is answered as missing.
        if (body->size() == 0) {
            notFound(socket);
            return;
        }
        QByteArray refusal;
        const std::optional<Span> span = spanFor(request, body->size(), type, &refusal);
        if (!span) {
            finishWith(socket, refusal);
            return;
        }
        socket->write(span->head);
        if (headOnly || !body->seek(span->first)) {
            socket->disconnectFromHost();
            return;
        }
        // Bytes still to be read from the body. Both the first direct call and the later signal
        // calls lower the same count.
        auto left = std::make_shared<qsizetype>(span->last - span->first + 1);
        // Tops up the socket's buffer whenever some of it has been sent. As a piece is added only
        // below 256 KiB, the buffer stays under 512 KiB. A part of 600 KiB is read as 256, 256 and
        // 88 KiB. Once the count is 0, signals from the last bytes draining return early and do
        // not close the socket again.
        const auto feed = [socket, body, left] {
            if (*left <= 0)
                return;
            while (*left > 0 && socket->bytesToWrite() < streamPiece) {
                const QByteArray piece = body->read(std::min(*left, streamPiece));
                // The head has already promised a length, so a failed read can no longer become an
                // error status. Aborting lets the client notice that the body is short.
                if (piece.isEmpty()) {
                    *left = 0;
                    socket->abort();
                    return;
                }
                *left -= piece.size();
                socket->write(piece);
            }
            if (*left == 0)
                socket->disconnectFromHost(); // sends what is buffered first
        };
        // Connected before the first call, so the signals raised as that first piece drains bring
        // the next one.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        feed();
    }

    QByteArray page(const QString &name) const {
        QMutexLocker lock(&m_journal->mutex);
        return m_journal->pages.value(name);
    }

    // Shared ending for answers that are ready in full: write, then close.
    static void finishWith(QTcpSocket *socket, const QByteArray &bytes) {
        socket->write(bytes);
        socket->disconnectFromHost(); // sends what is buffered first
    }

    // A copy of its own, so the worker does not read the caller's object from another thread.
    TestMedia m_media;
    std::shared_ptr<MediaServer::Journal> m_journal;
    QTcpServer *m_server = nullptr;
    // Path to contents, without a lock because file() runs on the server thread alone.
    QHash<QString, QByteArray> m_files;
};

MediaServer::MediaServer(const TestMedia &media) : m_media(media) {}

// Must run on a thread other than the server's, since a blocking call to its own thread would wait
// for itself. Without a thread, start() was not called or stopped at missing media, and there is
// nothing to end.
MediaServer::~MediaServer() {
    if (m_thread == nullptr)
        return;
    // The worker and its sockets belong to the server thread: end them there.
    MediaServerWorker *worker = m_worker;
    // Comes before quit() because the deletion is delivered by the thread's event loop; with the
    // loop already ended, this call would wait forever.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// Returns once the port is known, so url() can be used right after success. When listening fails,
// the thread and worker remain until the destructor ends them.
bool MediaServer::start() {
    // A repeated call reports the first outcome and does not try to listen again.
    if (m_thread != nullptr)
        return m_port != 0;
    if (!m_media.ok()) {
        m_error = m_media.error;
        return false;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("MediaServer"));
    // Given no parent, because an object with a parent cannot be moved to another thread.
    m_worker = new MediaServerWorker(m_media, m_journal);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QString error;
    quint16 port = 0;
    MediaServerWorker *worker = m_worker;
    // Blocking also keeps the local port and error alive while the lambda writes to them by
    // reference.
    QMetaObject::invokeMethod(
        worker, [worker, &port, &error] { port = worker->listen(&error); },
        Qt::BlockingQueuedConnection);
    m_port = port;
    m_error = error;
    return m_port != 0;
}

// The port is filled in before the path, so percent signs in the path are not taken for
// placeholders. Before a successful start() the port is 0.
QUrl MediaServer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

// Works before or after start(), as the journal exists from construction. A second page of the
// same name replaces the first.
void MediaServer::addPage(const QString &name, const QString &titleMarkup, int videos) {
    const QByteArray page = pageBytes(name, titleMarkup, videos);
    QMutexLocker lock(&m_journal->mutex);
    m_journal->pages.insert(name, page);
}

// Call after start(): the links are absolute and the port is written into the stored feed. For
// "show" with two items they end in /media/show-1.mp4 and /media/show-2.mp4. Unlike a page's
// title, this one is escaped here.
void MediaServer::addFeed(const QString &name, const QString &title, int items) {
    const QByteArray base =
        url(QStringLiteral("/media/")).toEncoded() + QUrl::toPercentEncoding(name);
    QByteArray feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>" +
        title.toHtmlEscaped().toUtf8() + "</title><link>" + url("/").toEncoded() + "</link>\n";
    for (int i = 1; i <= items; ++i) {
        const QByteArray link = base + "-" + QByteArray::number(i) + ".mp4";
        feed += "<item><title>Episodio " + QByteArray::number(i) + "</title><link>" + link +
                "</link><enclosure url=\"" + link + "\" type=\"video/mp4\"/></item>\n";
    }
    feed += "</channel></rss>\n";
    QMutexLocker lock(&m_journal->mutex);
    m_journal->feeds.insert(name, feed);
}

// Returns a copy taken under the lock, so the list does not change in the caller's hands while
// further requests arrive.
QStringList MediaServer::requests() const {
    QMutexLocker lock(&m_journal->mutex);
    return m_journal->requests;
}

// Give the path decoded and without a query, as parseRequest() stores it; the comparison is exact
// and sees case.
int MediaServer::hits(const QString &path) const {
    QMutexLocker lock(&m_journal->mutex);
    return int(m_journal->paths.count(path));
}

// Lets the system choose a free port by listening briefly, then closes the listener so that
// connections to it are refused. Gives 0 when listening fails.
quint16 MediaServer::unusedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
