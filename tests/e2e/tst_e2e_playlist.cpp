// Lists with the real engine against the local media server: a page with three videos, which
// the engine's generic extractor reads as a list, becomes three rows downloaded into a folder
// named after the page; cancelling while the list is read leaves no row and no engine.
#include "mediaserver.h"
#include "realenginefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Process ids whose command line holds `text`.
QList<qint64> processesNaming(const QString &text) {
    QList<qint64> found;
    const QByteArray needle = text.toUtf8();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            found.append(pid);
    }
    return found;
}

QStringList everything(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class RealEnginePlaylist : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pageWithThreeVideosBecomesThreeRows();
    void cancelWhileReadingLeavesNothing();
    void feedBecomesOneRowPerItem();

private:
    MediaServer m_server;
};

void RealEnginePlaylist::initTestCase() {
    if (!realengine::isInstalled())
        QSKIP("needs Debian's yt-dlp and ffmpeg (scripts/install-deps.sh)");
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    // A slash in the title cannot be part of one folder name.
    m_server.addPage(QStringLiteral("tres"), QStringLiteral("Vídeos / prueba"), 3);
    m_server.addPage(QStringLiteral("lenta"), QStringLiteral("Lenta"), 3);
    m_server.addFeed(QStringLiteral("canal"), QStringLiteral("Canal de prueba"), 2);
}

void RealEnginePlaylist::pageWithThreeVideosBecomesThreeRows() {
    RealEngineFixture fixture;
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    const QString link = m_server.url(QStringLiteral("/page/tres.html")).toString();
    fixture.manager->enqueue(link, fixture.options(downloads.path()));
    QVERIFY(fixture.waitUntilIdle());

    const QString folder = downloads.path() + QStringLiteral("/Vídeos prueba");
    QCOMPARE(fixture.manager->queueModel()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const DownloadItem &item = fixture.item(row);
        QVERIFY2(item.state == DownloadState::completed, qPrintable(realengine::describe(item)));
        QCOMPARE(item.title, QStringLiteral("Vídeos / prueba (%1)").arg(row + 1));
        QVERIFY(item.outputPath);
        QCOMPARE(QFileInfo(*item.outputPath).absolutePath(), folder);
        QVERIFY(QFileInfo(*item.outputPath).size() > 0);
    }
    QCOMPARE(everything(downloads.path()), QStringList{QStringLiteral("Vídeos prueba")});
    // Only the three files: no working folder is left.
    QCOMPARE(everything(folder).size(), 3);
}

void RealEnginePlaylist::cancelWhileReadingLeavesNothing() {
    RealEngineFixture fixture;
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    // Each read of this page takes seconds: the listing is still reading when it is cancelled.
    const QString link = m_server.url(QStringLiteral("/slow-page/lenta.html")).toString();
    fixture.manager->enqueue(link, fixture.options(downloads.path()));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.item(0).state, DownloadState::reading,
                              realengine::runTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!processesNaming(link).isEmpty(), realengine::runTimeoutMs);

    fixture.manager->cancelCurrent();
    QVERIFY(fixture.waitUntilIdle());
    QCOMPARE(fixture.manager->queueModel()->rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(processesNaming(link).isEmpty(), realengine::runTimeoutMs);
    QVERIFY(!fixture.manager->hasRunningEngines());
    QCOMPARE(everything(downloads.path()), QStringList());
}

void RealEnginePlaylist::feedBecomesOneRowPerItem() {
    RealEngineFixture fixture;
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    fixture.manager->enqueue(m_server.url(QStringLiteral("/feed/canal.xml")).toString(),
                             fixture.options(downloads.path()));
    QVERIFY(fixture.waitUntilIdle());

    QCOMPARE(fixture.manager->queueModel()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const DownloadItem &item = fixture.item(row);
        QVERIFY2(item.state == DownloadState::completed, qPrintable(realengine::describe(item)));
        // Each item has a page of its own: its row runs its own link.
        QCOMPARE(item.url,
                 m_server.url(QStringLiteral("/media/canal-%1.mp4").arg(row + 1)).toString());
        QVERIFY(item.outputPath);
        QCOMPARE(QFileInfo(*item.outputPath).absolutePath(),
                 downloads.path() + QStringLiteral("/Canal de prueba"));
    }
}

QTEST_GUILESS_MAIN(RealEnginePlaylist)
#include "tst_e2e_playlist.moc"
