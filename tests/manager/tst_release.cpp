#include "enginefixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <functional>

namespace {

constexpr int longWait = 60000;

} // namespace

// A manager released while an engine runs leaves the engine running; what the engine does
// afterwards touches nothing (the sanitizers watch for the rest).
class ReleaseTest : public QObject {
    Q_OBJECT
private slots:
    void engineOutlivesItsManager_data();
    void engineOutlivesItsManager();
};

void ReleaseTest::engineOutlivesItsManager_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<EngineFixture::Placement>("placement");
    QTest::addColumn<std::function<void(EngineFixture &)>>("begin");

    QTest::newRow("download") << "download" << EngineFixture::Placement::searchFolder
                              << std::function<void(EngineFixture &)>([](EngineFixture &f) {
                                     f.enqueue({"one", "two"});
                                 });
    QTest::newRow("update") << "update" << EngineFixture::Placement::resource
                            << std::function<void(EngineFixture &)>(
                                   [](EngineFixture &f) { f.manager->updateEngine(); });
    QTest::newRow("version query") << "version" << EngineFixture::Placement::searchFolder
                                   << std::function<void(EngineFixture &)>([](EngineFixture &) {});
    QTest::newRow("analysis") << "simulate" << EngineFixture::Placement::searchFolder
                              << std::function<void(EngineFixture &)>([](EngineFixture &f) {
                                     f.manager->analyze(testLink("one"), BrowserCookies::none);
                                 });
}

void ReleaseTest::engineOutlivesItsManager() {
    QFETCH(QString, section);
    QFETCH(EngineFixture::Placement, placement);
    QFETCH(std::function<void(EngineFixture &)>, begin);

    EngineFixture f(QString(), placement);
    const QString marker = f.tp.path("home") + QStringLiteral("/ended");
    // Every section waits a little, talks after the manager is gone, then leaves a marker.
    QString scenario;
    for (const char *name : {"download", "update", "version", "simulate"}) {
        scenario += QStringLiteral("[%1]\nout started\nsleep 400\n").arg(QLatin1String(name));
        // A version query reads a few kilobytes at most, so its late talk is short.
        if (QLatin1String(name) == section)
            scenario +=
                QStringLiteral("out late\\r\n%1out 2023.03.05\ntouch ")
                    .arg(section == u"version" ? QString() : QStringLiteral("flood 2000\n")) +
                marker + u'\n';
        scenario += QStringLiteral("exit 0\n");
    }
    f.fake.setScenario(scenario);

    f.build();
    begin(f);
    QTRY_VERIFY_WITH_TIMEOUT(!f.fake.runs(section).isEmpty(), longWait);
    const qint64 pid = f.fake.runs(section).first().pid;
    f.manager.reset();

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), longWait);
    QTRY_VERIFY_WITH_TIMEOUT(processReaped(pid), longWait);
    // Let the handles hear the end and delete themselves.
    QTest::qWait(200);
    QCOMPARE(f.fake.runs(section).size(), 1);
}

QTEST_GUILESS_MAIN(ReleaseTest)
#include "tst_release.moc"
