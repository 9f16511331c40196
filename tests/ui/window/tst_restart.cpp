// A window ended as a killed program ends, and a new one over the same data folder: the rows
// back in order, the one cut off running again in its own working folder, and a finished row
// whose file is gone saying so without offering it.

#include "manager/queuemodel.h"
#include "manager/workfolder.h"
#include "ui/queue/downloadrowdelegate.h"
#include "windowfixture.h"

#include <QFile>
#include <csignal>

class TestRestart : public QObject {
    Q_OBJECT
private slots:
    void killedWhileRunningComesBackRunning();
    void finishedRowWhoseFileIsGone();

private:
    // Links 1..count queued over the fake engine into the fixture's downloads.
    static void enqueue(WindowFixture &f, int count);
    // The window gone without its close flow, as a killed program goes, and its engine with it.
    static void kill(WindowFixture &f);
};

namespace {
constexpr int timeout = 30000;
QString link(int n) {
    return QStringLiteral("http://127.0.0.1:9/v/%1").arg(n);
}
} // namespace

void TestRestart::enqueue(WindowFixture &f, int count) {
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f.tp.path("downloads"));
    QStringList links;
    for (int n = 1; n <= count; ++n)
        links << link(n);
    f.manager().enqueue(links.join(u'\n'), options);
}

void TestRestart::kill(WindowFixture &f) {
    const QList<FakeRun> runs = f.engine.runs("download");
    f.view.reset();
    for (const FakeRun &run : runs) {
        if (run.pid > 0)
            ::kill(pid_t(run.pid), SIGKILL);
    }
}

void TestRestart::killedWhileRunningComesBackRunning() {
    WindowFixture f;
    f.engine.setScenario(
        QStringLiteral("[download #1]\nout __PELORIN_PROGRESS__ 40.0%|1.00MiB/s|00:10\n"
                       "wait\n[download]\nout __PELORIN_PROGRESS__ 45.0%|1.00MiB/s|"
                       "00:09\nwait\n"));
    f.open();
    enqueue(f, 3);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager().items().at(0).progress, 0.4, timeout);
    QList<QUuid> ids;
    for (const DownloadItem &item : f.manager().items())
        ids << item.id;
    QCOMPARE(ids.size(), 3);
    kill(f);

    f.open();
    const QList<DownloadItem> items = f.manager().items();
    QCOMPARE(items.size(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(items.at(row).id, ids.at(row));
        QCOMPARE(items.at(row).url, link(row + 1));
    }
    // The first runs again by itself, in the working folder its first run had.
    QTRY_COMPARE_WITH_TIMEOUT(f.engine.runs("download").size(), 2, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager().items().at(0).progress, 0.45, timeout);
    QCOMPARE(f.manager().items().at(0).state, DownloadState::downloading);
    const QString folder = workfolder::name(ids.at(0));
    QVERIFY(f.engine.runs("download").at(1).arguments.join(u' ').contains(folder));
    QCOMPARE(f.manager().items().at(1).state, DownloadState::waiting);
    QCOMPARE(f.manager().items().at(2).state, DownloadState::waiting);
    QCOMPARE(f.manager().waitingCount(), 2);
    f.shoot(QStringLiteral("restart-running"));
}

void TestRestart::finishedRowWhoseFileIsGone() {
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nwait\n"));
    f.open();
    enqueue(f, 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.engine.runs("download").size(), 1, timeout);
    // Two finished rows as the runner leaves them, one whose file is then deleted.
    const QString kept = f.tp.path("downloads") + QStringLiteral("/kept.mp4");
    const QString gone = f.tp.path("downloads") + QStringLiteral("/gone.mp4");
    for (const QString &file : {kept, gone}) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    DownloadItem first;
    first.id = QUuid::createUuid();
    first.url = link(7);
    first.title = QStringLiteral("Guardado");
    DownloadItem second = first;
    second.id = QUuid::createUuid();
    second.title = QStringLiteral("Borrado");
    f.manager().queueModel()->append(QList{first, second});
    f.manager().updateItem(first.id, [&](DownloadItem &item) {
        item.state = DownloadState::completed;
        item.outputPath = kept;
    });
    f.manager().updateItem(second.id, [&](DownloadItem &item) {
        item.state = DownloadState::completed;
        item.outputPath = gone;
    });
    kill(f);
    QVERIFY(QFile::remove(gone));

    f.open();
    QueueModel *model = f.manager().queueModel();
    QCOMPARE(model->rowCount(), 3);
    const DownloadItem &shown = model->item(1);
    QCOMPARE(shown.state, DownloadState::completed);
    QVERIFY(hasRevealButton(shown));
    const DownloadItem &missing = model->item(2);
    QCOMPARE(missing.state, DownloadState::completed);
    QVERIFY(!hasRevealButton(missing));
    QCOMPARE(missing.errorMessage, std::optional<QString>(QStringLiteral("Archivo no encontrado")));
    QVERIFY(accessibleText(missing).contains(QStringLiteral("Archivo no encontrado")));
    f.shoot(QStringLiteral("restart-file-gone"));
}

PELORIN_WINDOW_TEST_MAIN(TestRestart)
#include "tst_restart.moc"
