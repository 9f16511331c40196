#pragma once

// A manager over a test platform whose only engine is the fake one, placed where the case
// asks: the fixture of the manager suites.

#include "fakeengine.h"
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "manager/runlog.h"
#include "managertestaccess.h"
#include "testplatform.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>

// Waits in a real event loop rather than by polling, so work posted from one turn to the next
// goes on without pauses.
inline bool waitUntilIdle(DownloadManager &manager, int timeout = 120000) {
    QSignalSpy running(&manager, &DownloadManager::isRunningChanged);
    while (manager.isRunning()) {
        if (!running.wait(timeout))
            return false;
    }
    return true;
}

inline QString testLink(const QString &name) {
    return QStringLiteral("http://127.0.0.1:9/v/") + name;
}

struct EngineFixture {
    // Where the fake engine goes: the search folder as "yt-dlp", or the resources as the
    // engine resource the managed copy is made from.
    enum class Placement { searchFolder, resource, none };

    explicit EngineFixture(const QString &scenario, Placement placement = Placement::searchFolder) {
        // Nothing but the fake engine can be found.
        tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
        if (placement == Placement::searchFolder)
            enginePath = FakeEngine::install(tp.path("search"));
        else if (placement == Placement::resource)
            enginePath = FakeEngine::install(tp.path("resources"), QStringLiteral("yt-dlp_macos"));
        fake.setScenario(scenario);
        fake.apply(tp.platform());
    }

    ~EngineFixture() {
        // Engines that are still running die with the case, so none outlives it.
        fake.endRuns();
        if (manager) {
            (void)QTest::qWaitFor(
                [this] {
                    return !manager->isRunning() && !manager->isUpdatingEngine() &&
                           !manager->isAnalyzing();
                },
                30000);
        }
    }

    DownloadManager &build() {
        manager = std::make_unique<DownloadManager>(tp.platform());
        return *manager;
    }

    DownloadOptions options() const {
        DownloadOptions result;
        result.outputFolder = QUrl::fromLocalFile(tp.path("downloads"));
        return result;
    }

    void enqueue(const QStringList &names) {
        QStringList links;
        for (const QString &name : names)
            links.append(testLink(name));
        manager->enqueue(links.join(u'\n'), options());
    }

    // The log after the heading of the job for `name`.
    QString logAfterHeading(const QString &name) const {
        const QString heading = u'\n' + runLogHeader(testLink(name), manager->platform().now());
        const QString &log = manager->logText();
        const qsizetype at = log.indexOf(heading);
        return at < 0 ? QString() : log.mid(at + heading.size());
    }

    std::optional<DownloadItem> item(const QString &name) const {
        for (const QueueEntry &candidate : manager->queueModel()->entries())
            if (candidate.item.url == testLink(name))
                return candidate.item;
        return std::nullopt;
    }

    TestPlatform tp;
    FakeEngine fake{tp.path("home")};
    QString enginePath;
    std::unique_ptr<DownloadManager> manager;
};
