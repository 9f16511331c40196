#pragma once

// Shared by the window suites: a ContentView on a test platform whose tools are exactly the
// ones the case asks for, widget lookup by object name, direct state for the manager, and
// screenshots under the build folder.

#include "fakeengine.h"
#include "manager/downloadmanager.h"
#include "managertestaccess.h"
#include "processes.h"
#include "testplatform.h"
#include "ui/window/contentview.h"
#include "ui/window/qttranslations.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <memory>

struct Tools {
    bool engine = true;
    bool ffmpeg = true;
};

class WindowFixture {
public:
    explicit WindowFixture(Tools tools = {}) : engine(tp.path("home")) {
        Platform &p = tp.platform();
        // Only the search folder: nothing of the machine's own PATH is found.
        QDir().mkpath(tp.path("emptybin"));
        p.environment.insert(QStringLiteral("PATH"), tp.path("emptybin"));
        p.searchFolders = {tp.path("search")};
        if (tools.engine)
            FakeEngine::install(tp.path("search"));
        if (tools.ffmpeg)
            tp.writeScript(QStringLiteral("search"), QStringLiteral("ffmpeg"), "exit 0");
        engine.setScenario(QString());
        engine.apply(p);
    }

    // The window goes first; an engine it left running (a version query at start, a download)
    // is ended, and its run's own clean-up is let happen before the next case.
    ~WindowFixture() {
        view.reset();
        engine.endRuns();
    }

    ContentView *open() {
        view = std::make_unique<ContentView>(tp.platform());
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("window not active");
        // The window makes its engine ready once its first frame is out; a case starts there.
        if (!QTest::qWaitFor([&] { return DownloadManagerTestAccess::enginePrepared(manager()); }))
            qWarning("engine not prepared after the first frame");
        return view.get();
    }

    DownloadManager &manager() { return *view->manager(); }

    template <typename T = QWidget> T *find(const QString &name) const {
        return view->findChild<T *>(name);
    }

    // Saves a picture of the window (or one widget) for people to look at.
    void shoot(const QString &name, QWidget *widget = nullptr) const {
        const QString folder = QStringLiteral(PELORIN_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QWidget *target = widget ? widget : view.get();
        QCoreApplication::processEvents();
        // A suite run at another scale keeps its pictures beside those at 1×.
        const qreal dpr = target->devicePixelRatioF();
        const QString scale = dpr == 1 ? QString() : QStringLiteral("@%1x").arg(dpr);
        target->grab().save(folder + u'/' + name + scale + QStringLiteral(".png"));
    }

    // Shoots at the default and the minimum size, once the window has taken each and laid
    // itself out at it.
    void shootBoth(const QString &name) {
        resizeAndSettle(QSize(900, 760));
        shoot(name + QStringLiteral("-default"));
        resizeAndSettle(view->minimumSize());
        shoot(name + QStringLiteral("-minimum"));
        resizeAndSettle(QSize(900, 760));
    }

    void resizeAndSettle(const QSize &size) {
        view->resize(size);
        (void)QTest::qWaitFor([&] { return view->size() == size; }, 5000);
        // A change of height reaches the queue's list limit, and through it the card's height.
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    TestPlatform tp;
    FakeEngine engine;
    std::unique_ptr<ContentView> view;
};

// Every window suite: non-native dialogs, so nothing of the desktop opens; Qt's own texts in
// Spanish, as the program loads them.
#define PELORIN_WINDOW_TEST_MAIN(Suite)                                                            \
    int main(int argc, char **argv) {                                                              \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                   \
        QApplication app(argc, argv);                                                              \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        installQtTranslations();                                                                   \
        Suite suite;                                                                               \
        return QTest::qExec(&suite, argc, argv);                                                   \
    }
