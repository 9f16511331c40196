// The local media server answers as the real-engine suites expect it to.

#include "mediaserver.h"
#include "testmedia.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace {

// Plain copy of one reply, taken before the reply object goes away. A status of 0 means no HTTP
// answer came, so it fails a comparison with a real code such as 200 or 404. The Content-Length
// header is kept apart from the body because a HEAD answer has the first without the second.
struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray contentRange;
    QByteArray body;
    QByteArray contentLength;
};

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One server and one network manager serve the whole run, so the request log and the hit counts
// grow from slot to slot. A test that counts hits needs a path that no other test fetches.
class MediaServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void routes_data();
    void routes();
    void ranges_data();
    void ranges();
    void headHasNoBody();
    void forbiddenOnceRefusesEachPathOnce();
    void slowRouteTricklesTheWholeFile();
    void pagesHoldTheirTitleAndVideo_data();
    void pagesHoldTheirTitleAndVideo();
    void longWaveIsServedFromDisk_data();
    void longWaveIsServedFromDisk();
    void unusedPortRefuses();

private:
    Answer fetch(const QString &path, const QByteArray &range = {},
                 const QByteArray &method = "GET");

    MediaServer m_server;
    QNetworkAccessManager m_network;
};

// Sends one request and turns the event loop until the reply finishes. Error codes such as 403 or
// 404 also finish, so they come back as ordinary answers.
Answer MediaServerTest::fetch(const QString &path, const QByteArray &range,
                              const QByteArray &method) {
    QNetworkRequest request(m_server.url(path));
    // Without a range the header is left out altogether, which is not the same request as one with
    // an empty Range header.
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // After a minute the caller gets a default Answer with status 0, so its status comparison
    // fails and the suite does not hang.
    if (!finished.wait(60000))
        return {};
    // The values must follow the order of the fields in Answer, where the content length comes
    // last.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->rawHeader("Content-Type"), reply->rawHeader("Content-Range"),
                  reply->readAll(), reply->rawHeader("Content-Length")};
    reply->deleteLater();
    return answer;
}

// Qt Test runs this slot first and skips the tests if it fails, so the others can count on having
// the sample files and a listening server.
void MediaServerTest::initTestCase() {
    QVERIFY2(TestMedia::shared().ok(), qPrintable(TestMedia::shared().error));
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QCOMPARE(m_server.url("/x").host(), QStringLiteral("127.0.0.1"));
}

void MediaServerTest::routes_data() {
    const TestMedia &media = TestMedia::shared();
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("file"); // empty: not a media file

    // The expected body is the progressive sample although no such name exists on disk: the route,
    // not the name, picks the file.
    QTest::newRow("progressive under any name")
        << "/media/cualquier-nombre.mp4" << 200 << QByteArray("video/mp4") << media.progressive;
    QTest::newRow("manifest under any name")
        << "/dash/otro.mpd" << 200 << QByteArray("application/dash+xml") << media.dashManifest;
    QTest::newRow("a segment beside the manifest")
        << "/dash/init-stream2.m4s" << 200 << QByteArray("video/mp4")
        << media.dashFolder + "/init-stream2.m4s";
    QTest::newRow("a segment that does not exist")
        << "/dash/chunk-stream9-00001.m4s" << 404 << QByteArray("text/plain") << QString();
    // The path ends in a valid manifest name, but the extra folder level is enough for a 404.
    QTest::newRow("no way out of the dash folder")
        << "/dash/sub/manifest.mpd" << 404 << QByteArray("text/plain") << QString();
    QTest::newRow("media route without a name")
        << "/media/.mp4" << 404 << QByteArray("text/plain") << QString();
    QTest::newRow("unknown route") << "/nada" << 404 << QByteArray("text/plain") << QString();
}

void MediaServerTest::routes() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, file);
    const Answer answer = fetch(path);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.contentType, contentType);
    // The 404 rows leave the file empty, so only their status and content type are compared.
    if (!file.isEmpty())
        QCOMPARE(answer.body, fileBytes(file));
}

void MediaServerTest::ranges_data() {
    // The expected positions are worked out from the sample's real size. The rows hold as long as
    // it has more than 100 bytes and fewer than 999999999.
    const qsizetype size = fileBytes(TestMedia::shared().progressive).size();
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");

    QTest::newRow("closed") << QByteArray("bytes=10-19") << 206 << qsizetype(10) << qsizetype(19);
    QTest::newRow("open end") << QByteArray("bytes=100-") << 206 << qsizetype(100) << size - 1;
    // A suffix range counts back from the end: for a file of 1000 bytes, the last 16 are 984 to
    // 999.
    QTest::newRow("suffix") << QByteArray("bytes=-16") << 206 << size - 16 << size - 1;
    QTest::newRow("end past the file")
        << QByteArray("bytes=5-999999999") << 206 << qsizetype(5) << size - 1;
    // The last two values only fill the columns; a 416 row never reads them.
    QTest::newRow("start past the file")
        << QByteArray("bytes=999999999-") << 416 << qsizetype(0) << qsizetype(-1);
}

void MediaServerTest::ranges() {
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    const QByteArray whole = fileBytes(TestMedia::shared().progressive);
    const Answer answer = fetch("/media/rango.mp4", range);
    QCOMPARE(answer.status, status);
    if (status == 206) {
        // For bytes=10-19 of a 1000-byte file the header must be "bytes 10-19/1000".
        QCOMPARE(answer.contentRange, "bytes " + QByteArray::number(first) + '-' +
                                          QByteArray::number(last) + '/' +
                                          QByteArray::number(whole.size()));
        // Both ends of a range are inclusive, hence the one added: 10 to 19 is ten bytes.
        QCOMPARE(answer.body, whole.mid(first, last - first + 1));
    } else {
        // A refused range has no positions to report, so a star takes their place, followed by the
        // full size.
        QCOMPARE(answer.contentRange, "bytes */" + QByteArray::number(whole.size()));
    }
    // A log entry is the method, the path and the Range value, joined by spaces. Earlier rows
    // leave theirs in the log too, so this looks for the entry anywhere in it.
    QVERIFY(m_server.requests().contains("GET /media/rango.mp4 " + QString::fromLatin1(range)));
}

void MediaServerTest::headHasNoBody() {
    const Answer answer = fetch("/media/cabecera.mp4", {}, "HEAD");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, QByteArray("video/mp4"));
    QVERIFY(answer.body.isEmpty());
}

void MediaServerTest::forbiddenOnceRefusesEachPathOnce() {
    const QByteArray progressive = fileBytes(TestMedia::shared().progressive);
    QCOMPARE(fetch("/forbidden-once/a.mp4").status, 403);
    const Answer second = fetch("/forbidden-once/a.mp4");
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body, progressive);
    // A third request shows that the refusal does not come back on every other hit.
    QCOMPARE(fetch("/forbidden-once/a.mp4").status, 200);
    QCOMPARE(fetch("/forbidden-once/b.mp4").status, 403);
    // Refused requests count as hits too: one 403 and two 200 make three.
    QCOMPARE(m_server.hits("/forbidden-once/a.mp4"), 3);
}

void MediaServerTest::slowRouteTricklesTheWholeFile() {
    // A range keeps the trickle to a few ticks; what matters is that bytes come in pieces.
    QNetworkRequest request(m_server.url("/slow/lento.mp4"));
    request.setRawHeader("Range", "bytes=0-3071");
    QNetworkReply *reply = m_network.get(request);
    // Both spies are attached before the event loop turns again, so no early signal is missed.
    QSignalSpy pieces(reply, &QNetworkReply::readyRead);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    QVERIFY(pieces.count() >= 2);
    // Nothing is read until the end, so the reply still holds the pieces joined: positions 0 to
    // 3071 are 3072 bytes.
    QCOMPARE(reply->readAll(), fileBytes(TestMedia::shared().progressive).left(3072));
    reply->deleteLater();
}

void MediaServerTest::pagesHoldTheirTitleAndVideo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("titleMarkup");
    QTest::addColumn<QByteArray>("range");

    QTest::newRow("entities stay as written") << "entidades"
                                              << "Uno&#10;dos &amp; tres" << QByteArray();
    // Each of the 40 characters takes three bytes in UTF-8, 120 in all, so a Content-Length
    // counted in characters would be too small.
    QTest::newRow("Japanese, in UTF-8") << "japones" << QString(40, QChar(0x65e5)) << QByteArray();
    // Bigger than the streamed pieces and than a socket's buffer.
    QTest::newRow("a title of 3 MB") << "enorme" << QString(3 * 1024 * 1024, u'x') << QByteArray();
    // Positions 0 to 14 are the 15 bytes of the doctype that the test expects as the body.
    QTest::newRow("a range of a page") << "rango"
                                       << "Con rango" << QByteArray("bytes=0-14");
}

void MediaServerTest::pagesHoldTheirTitleAndVideo() {
    QFETCH(QString, name);
    QFETCH(QString, titleMarkup);
    QFETCH(QByteArray, range);
    m_server.addPage(name, titleMarkup);
    const Answer answer = fetch("/page/" + name + ".html", range);
    if (!range.isEmpty()) {
        QCOMPARE(answer.status, 206);
        QCOMPARE(answer.body, QByteArray("<!DOCTYPE html>"));
        return;
    }
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, QByteArray("text/html; charset=utf-8"));
    QCOMPARE(answer.contentLength, QByteArray::number(answer.body.size()));
    QVERIFY(answer.body.contains("<title>" + titleMarkup.toUtf8() + "</title>"));
    // The page's video points at the media route under the page's own name.
    QVERIFY(answer.body.contains("<video controls src=\"/media/" + name.toUtf8() + ".mp4\">"));
    // A name that was never added has no page.
    QCOMPARE(fetch("/page/nadie.html").status, 404);
}

void MediaServerTest::longWaveIsServedFromDisk_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("head: the whole length") << QByteArray("HEAD") << QByteArray() << qsizetype(0);
    QTest::newRow("the RIFF header")
        << QByteArray("GET") << QByteArray("bytes=0-43") << qsizetype(44);
    // More than one streamed piece.
    QTest::newRow("the last bytes")
        << QByteArray("GET") << QByteArray("bytes=-600000") << qsizetype(600000);
}

void MediaServerTest::longWaveIsServedFromDisk() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, range);
    QFETCH(qsizetype, length);
    const MadeMedia &wave = TestMedia::longWave();
    QVERIFY2(wave.ok(), qPrintable(wave.error));
    QFile file(wave.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Long enough that converting it takes a while.
    QVERIFY(file.size() > 44100 * 4 * 60);

    const Answer answer = fetch("/media/larga.wav", range, method);
    QCOMPARE(answer.contentType, QByteArray("audio/wav"));
    if (method == "HEAD") {
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.contentLength, QByteArray::number(file.size()));
        QVERIFY(answer.body.isEmpty());
        return;
    }
    QCOMPARE(answer.status, 206);
    QCOMPARE(answer.body.size(), length);
    // The suffix row starts 600000 bytes before the end of the file; the header row starts at 0.
    const qsizetype first = range.startsWith("bytes=-") ? file.size() - length : 0;
    QVERIFY(file.seek(first));
    QCOMPARE(answer.body, file.read(length));
    if (first == 0)
        QVERIFY(answer.body.startsWith("RIFF"));
}

void MediaServerTest::unusedPortRefuses() {
    const quint16 unused = MediaServer::unusedPort();
    QVERIFY(unused != 0 && unused != m_server.port());
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, unused);
    // This is false for a refusal and for a timeout alike; the error compared next tells them
    // apart.
    QVERIFY(!refused.waitForConnected(10000));
    QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);
}

QTEST_GUILESS_MAIN(MediaServerTest)
#include "tst_mediaserver.moc"
