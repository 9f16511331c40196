#pragma once

// A small HTTP/1.1 server for tests, bound to 127.0.0.1 only, on a port the system picks.
// It runs on a thread of its own, so a test that blocks its main thread still gets answers.
// Every answer closes its connection. GET and HEAD are served; "Range: bytes=a-b" (or "a-")
// gets 206 with Content-Range, an unsatisfiable range 416.
//
// Routes (NAME is any file name; the engine's generic extractor names a download after it):
//   /media/NAME.mp4           the progressive MP4 of TestMedia, video/mp4
//   /dash/NAME.mpd            the DASH manifest, application/dash+xml
//   /dash/SEGMENT.m4s         the manifest's segments, video/mp4 (the manifest names them
//   relatively) /forbidden-once/NAME.mp4  403 Forbidden to the first request for this exact path,
//   then
//                             the progressive MP4 (each NAME has its own first request)
//   /slow/NAME.mp4            the progressive MP4, its body trickled 1 KiB every 250 ms, for
//                             cancelling a download that is under way
//   /media/NAME.wav           TestMedia::longWave(), audio/wav, read from disk as it is sent
//   /page/NAME.html           a page added with addPage(): a <title> and a <video> whose source
//                             is /media/NAME.mp4; the engine's generic extractor takes it as an
//                             HTML5 embed, with the id "NAME-1" and the title "TITLE (1)"
//   /slow-page/NAME.html      the same page with a long comment, trickled as /slow/ is, so
//                             every read of it takes a few seconds
//   /feed/NAME.xml            a feed added with addFeed(), application/rss+xml
//   anything else             404 Not Found
//
// unusedPort() gives a loopback port that nothing listens on, for "connection refused".

#include "testmedia.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QUrl>
#include <memory>

class QThread;
class MediaServerWorker;

class MediaServer {
public:
    explicit MediaServer(const TestMedia &media = TestMedia::shared());
    ~MediaServer();
    MediaServer(const MediaServer &) = delete;
    MediaServer &operator=(const MediaServer &) = delete;

    // Starts listening; false (with error()) when the media are missing or no port was free.
    bool start();
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }

    // http://127.0.0.1:PORT followed by `path` (which starts with '/').
    QUrl url(const QString &path) const;

    // Serves /page/NAME.html from now on. `titleMarkup` stands between <title> and </title> as
    // given, entities and all; the page is UTF-8. The page is sent in pieces, so even a huge
    // one costs the server little more than the one copy it keeps.
    // With several `videos`, their sources are /media/NAME-1.mp4 … and the engine's generic
    // extractor reads the page as a list of them.
    void addPage(const QString &name, const QString &titleMarkup, int videos = 1);
    // Serves /feed/NAME.xml from now on: an RSS feed called `title` whose items, "Episodio 1" …,
    // each link /media/NAME-1.mp4 ….
    void addFeed(const QString &name, const QString &title, int items);

    // "METHOD /path" of every request so far, in arrival order; ranges as " bytes=a-b".
    QStringList requests() const;
    // How many requests named this path (any method).
    int hits(const QString &path) const;

    static quint16 unusedPort();

    // Shared with the worker thread.
    struct Journal {
        mutable QMutex mutex;
        QStringList requests;
        QStringList paths;
        QStringList forbiddenServed;      // paths of /forbidden-once that already refused once
        QHash<QString, QByteArray> pages; // page name -> the whole page
        QHash<QString, QByteArray> feeds; // feed name -> the whole feed
    };

private:
    TestMedia m_media;
    QString m_error;
    quint16 m_port = 0;
    std::shared_ptr<Journal> m_journal = std::make_shared<Journal>();
    QThread *m_thread = nullptr;
    MediaServerWorker *m_worker = nullptr;
};
