// The destination folder: where it starts, how it is shown, choosing and remembering it, and
// opening it.

#include "ui/controls/elidedlabel.h"
#include "ui/form/downloadform.h"
#include "windowfixture.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// A case that needs a stored folder or another Downloads folder sets it up before open(), because
// the window settles its starting folder then. The checks compare the places that hold the folder:
// the view, the form's options, the label with its tool tip, and the settings file.
class TestFolder : public QObject {
    Q_OBJECT
private slots:
    void displayPath_data();
    void displayPath();
    void initialFolder_data();
    void initialFolder();
    void unusableStoredFolderFallsBack_data();
    void unusableStoredFolderFallsBack();
    void longPathShortenedInTheMiddle();
    void confirmedChoiceIsRemembered();
    void cancelledChoiceChangesNothing();
    void unstorableChoiceSaysSo();
    void realChooser();
    void openFolderButton();
};

void TestFolder::displayPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("shown");
    QTest::newRow("inside home") << "/home/ana/Descargas"
                                 << "/home/ana"
                                 << "~/Descargas";
    QTest::newRow("home itself") << "/home/ana"
                                 << "/home/ana"
                                 << "~";
    // The slash at the end of the home folder must not be swallowed with it, or the result would
    // be "~x".
    QTest::newRow("home with a trailing slash") << "/home/ana/x"
                                                << "/home/ana/"
                                                << "~/x";
    QTest::newRow("outside home") << "/srv/media"
                                  << "/home/ana"
                                  << "/srv/media";
    // The replacement is not tied to the start of the path: both copies of "/home/ana" turn into
    // "~", which gives "~~" and not "~/home/ana".
    QTest::newRow("every occurrence") << "/home/ana/home/ana"
                                      << "/home/ana"
                                      << "~~";
    // Replacing each "/" would turn this path into "~srv~media".
    QTest::newRow("root home replaces nothing") << "/srv/media"
                                                << "/"
                                                << "/srv/media";
    // An empty home has to be skipped, since QString::replace() with an empty search text inserts
    // the replacement all through the string.
    QTest::newRow("unknown home") << "/srv/media"
                                  << ""
                                  << "/srv/media";
}

// displayPath() takes the home folder as an argument, so these rows need neither a window nor a
// platform.
void TestFolder::displayPath() {
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, shown);
    QCOMPARE(DownloadForm::displayPath(path, home), shown);
}

void TestFolder::initialFolder_data() {
    QTest::addColumn<QString>("stored");    // relative to the root; "" for none
    QTest::addColumn<QString>("downloads"); // relative to the root; "" for none
    QTest::addColumn<QString>("expected");  // relative to the root
    QTest::addColumn<QString>("shown");     // with <root> for the temporary root

    QTest::newRow("first launch: Downloads inside home") << ""
                                                         << "home/Descargas"
                                                         << "home/Descargas"
                                                         << "~/Descargas";
    // "downloads" lies beside "home" under the temporary root, so no part of it is shortened.
    QTest::newRow("Downloads outside home shown in full") << ""
                                                          << "downloads"
                                                          << "downloads"
                                                          << "<root>/downloads";
    QTest::newRow("no Downloads folder: home") << ""
                                               << ""
                                               << "home"
                                               << "~";
    // "home/gone" is never created. A well-formed path is kept although nothing is there, unlike
    // the texts that cannot name a folder at all.
    QTest::newRow("remembered folder wins, even if gone") << "home/gone"
                                                          << "home/Descargas"
                                                          << "home/gone"
                                                          << "~/gone";
}

void TestFolder::initialFolder() {
    QFETCH(QString, stored);
    QFETCH(QString, downloads);
    QFETCH(QString, expected);
    QFETCH(QString, shown);

    WindowFixture f;
    // The temporary root is the parent of "home"; the table's relative paths are joined to it.
    const QString root = QFileInfo(f.tp.path("home")).path();
    Platform &p = f.tp.platform();
    // An empty string stands for a platform that knows no Downloads folder.
    p.downloadsFolder = downloads.isEmpty() ? QString() : root + u'/' + downloads;
    if (!stored.isEmpty())
        QVERIFY(p.settings->setOutputFolder(root + u'/' + stored));
    ContentView *view = f.open();

    const QString path = root + u'/' + expected;
    QCOMPARE(view->outputFolder(), QUrl::fromLocalFile(path));
    // The view and the form are asked separately, because downloads take their folder from the
    // form's options.
    QCOMPARE(view->form()->options().outputFolder, QUrl::fromLocalFile(path));
    auto *label = f.find<ElidedLabel>("folderPath");
    // replace() changes the string it is called on, so it works on a copy. The tool tip below
    // holds the full path even where the label shows "~".
    QCOMPARE(label->text(), QString(shown).replace(QStringLiteral("<root>"), root));
    QCOMPARE(label->toolTip(), path);
    // The default is not written back.
    if (stored.isEmpty())
        QCOMPARE(p.settings->outputFolder(), std::nullopt);
    // An alert could still be waiting in the event queue; handling events first keeps the next
    // check from passing merely because it came too early.
    QCoreApplication::processEvents();
    QVERIFY(!view->alert());
}

void TestFolder::unusableStoredFolderFallsBack_data() {
    QTest::addColumn<QString>("stored"); // <root> for the temporary root
    // An empty stored text is not the same as no stored folder: only the first one raises the
    // alert.
    QTest::newRow("empty") << "";
    QTest::newRow("relative") << "Videos";
    // A shell expands "~", file functions do not, so this is a relative path too.
    QTest::newRow("home sign") << "~/Videos";
    // As a path, this text starts with "file:" and not with a slash, so it is relative as well.
    QTest::newRow("link text") << "file://<root>/home";
    QTest::newRow("a file in its place") << "<root>/home/notes.txt";
    QTest::newRow("escape inside") << "<root>/home/a\x1b[2Jb";
    // The NUL is added as a QChar because a plain literal would end at it and the row would lose
    // its point.
    QTest::newRow("NUL inside") << QStringLiteral("<root>/home/a") + QChar(0) + QStringLiteral("b");
}

// A stored destination that cannot be a folder is not used: the file would land wherever the
// engine runs. The Downloads folder stands in, once, with one alert, and nothing is written back.
void TestFolder::unusableStoredFolderFallsBack() {
    QFETCH(QString, stored);
    WindowFixture f;
    const QString root = QFileInfo(f.tp.path("home")).path();
    // Every row creates this file, though only the row that stores its path needs it.
    QFile file(f.tp.path("home") + QStringLiteral("/notes.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString text = QString(stored).replace(QStringLiteral("<root>"), root);
    QVERIFY(f.tp.platform().settings->setOutputFolder(text));
    ContentView *view = f.open();

    const QUrl downloads = QUrl::fromLocalFile(f.tp.path("downloads"));
    QCOMPARE(view->outputFolder(), downloads);
    QCOMPARE(view->form()->options().outputFolder, downloads);
    QCOMPARE(f.find<ElidedLabel>("folderPath")->toolTip(), f.tp.path("downloads"));
    // The alert comes up through the event loop, after open() has returned.
    QTRY_VERIFY(view->alert());
    QCOMPARE(view->alert()->text(),
             QStringLiteral("La carpeta de destino guardada no es válida; se usará Descargas."));
    f.shoot(QStringLiteral("folder-stored-unusable"), view->alert());
    view->alert()->buttons().first()->click();
    QTRY_VERIFY(!view->alert());
    QCOMPARE(f.manager().alertMessage(), std::nullopt);
    // The setting still holds the unusable text exactly as stored, so the fallback did not replace
    // it.
    QCOMPARE(f.tp.platform().settings->outputFolder(), std::optional<QString>(text));
}

void TestFolder::longPathShortenedInTheMiddle() {
    WindowFixture f;
    // The parts add up to 5 + 8 x 33 + 5 = 274 characters. The path lies outside home, so the
    // label's text is the path itself, without "~".
    const QString longPath = QStringLiteral("/srv/") +
                             QStringLiteral("carpeta-con-un-nombre-larguisimo/").repeated(8) +
                             QStringLiteral("final");
    f.tp.platform().downloadsFolder = longPath;
    f.open();
    // At its smallest size the window leaves the label the least room, which forces the cut.
    f.view->resize(f.view->minimumSize());
    auto *label = f.find<ElidedLabel>("folderPath");
    QTRY_VERIFY(label->shownText() != label->text());
    // The start and the end both have to survive, with U+2026 somewhere between them: the root and
    // the last folder tell the reader most.
    QVERIFY(label->shownText().startsWith(QStringLiteral("/srv/")));
    QVERIFY(label->shownText().endsWith(QStringLiteral("final")));
    QVERIFY(label->shownText().contains(QChar(0x2026)));
    QCOMPARE(label->text(), longPath);
    QCOMPARE(label->toolTip(), longPath);
    f.shoot(QStringLiteral("folder-long-path"));
}

void TestFolder::confirmedChoiceIsRemembered() {
    WindowFixture f;
    ContentView *view = f.open();
    // The folder is never created, and its accented letter has to come through the settings file
    // unchanged.
    const QString chosen = f.tp.path("home") + QStringLiteral("/Música");
    QStringList asked;
    // Stands in for the modal dialog, so the click returns with the choice already applied. It
    // also records the folder the view offers as the starting point.
    view->setFolderChooser([&](const QString &current) -> std::optional<QString> {
        asked << current;
        return chosen;
    });
    f.find<QPushButton>("chooseFolderButton")->click();
    // One entry proves that the chooser was asked exactly once, starting from the current folder.
    QCOMPARE(asked, QStringList{f.tp.path("downloads")});
    QCOMPARE(view->outputFolder(), QUrl::fromLocalFile(chosen));
    QCOMPARE(view->form()->options().outputFolder, QUrl::fromLocalFile(chosen));
    QCOMPARE(f.find<ElidedLabel>("folderPath")->text(), QStringLiteral("~/Música"));
    QCOMPARE(f.tp.platform().settings->outputFolder(), std::optional<QString>(chosen));
    QVERIFY(!view->alert());

    // The next launch starts there.
    f.view.reset();
    // A new Settings object reads the file again, so this shows that the choice reached the disk
    // and not just the first object's memory.
    QCOMPARE(Settings(f.tp.settingsFile()).outputFolder(), std::optional<QString>(chosen));
    ContentView *again = f.open();
    QCOMPARE(again->outputFolder(), QUrl::fromLocalFile(chosen));
}

void TestFolder::cancelledChoiceChangesNothing() {
    WindowFixture f;
    // Differs from the Downloads default, so falling back to the default would be noticed as well.
    const QString before = f.tp.path("home") + QStringLiteral("/antes");
    QVERIFY(f.tp.platform().settings->setOutputFolder(before));
    ContentView *view = f.open();
    int asked = 0;
    view->setFolderChooser([&](const QString &) -> std::optional<QString> {
        ++asked;
        // No value means the user cancelled; an empty string would be a value.
        return std::nullopt;
    });
    f.find<QPushButton>("chooseFolderButton")->click();
    // Shows that the chooser was really reached; otherwise the unchanged values below would prove
    // nothing.
    QCOMPARE(asked, 1);
    QCOMPARE(view->outputFolder(), QUrl::fromLocalFile(before));
    QCOMPARE(f.find<ElidedLabel>("folderPath")->text(), QStringLiteral("~/antes"));
    QCOMPARE(f.tp.platform().settings->outputFolder(), std::optional<QString>(before));
}

void TestFolder::unstorableChoiceSaysSo() {
    WindowFixture f;
    // A settings file inside a regular file can never be written, root or not.
    QFile blocker(f.tp.path("settings") + QStringLiteral("/not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString settingsPath = blocker.fileName() + QStringLiteral("/Pelorin.conf");
    // Has to be replaced before open(), so that the window works with the unwritable file from the
    // start. Nothing can be read from it either, so the session begins in Downloads.
    f.tp.platform().settings = Settings(settingsPath);
    ContentView *view = f.open();
    const QString chosen = f.tp.path("home") + QStringLiteral("/Videos");
    view->setFolderChooser([&](const QString &) -> std::optional<QString> { return chosen; });
    f.find<QPushButton>("chooseFolderButton")->click();

    // The choice holds for this session, and the alert says it will not outlive it.
    QCOMPARE(view->outputFolder(), QUrl::fromLocalFile(chosen));
    QCOMPARE(view->form()->options().outputFolder, QUrl::fromLocalFile(chosen));
    QTRY_VERIFY(view->alert());
    QCOMPARE(view->alert()->text(), QStringLiteral("No se pudo guardar la carpeta elegida. Se "
                                                   "usará solo hasta cerrar Pelorin."));
    QCOMPARE(view->alert()->windowTitle(), QStringLiteral("Pelorin"));
    f.shoot(QStringLiteral("folder-not-stored"), view->alert());
    // Checked while the alert is still up: it belongs to the view and does not pass through the
    // manager's message.
    QCOMPARE(f.manager().alertMessage(), std::nullopt);
    view->alert()->buttons().first()->click();
    QTRY_VERIFY(!view->alert());

    f.view.reset();
    // Closing the window did not create the file by some later attempt to save.
    QVERIFY(!QFileInfo::exists(settingsPath));
}

void TestFolder::realChooser() {
    WindowFixture f;
    ContentView *view = f.open();
    const QString target = f.tp.path("home");
    QString title, accept;
    bool directoryMode = false;
    QString startedIn;
    // The dialog runs modally; look at it from inside its loop, then pick a folder.
    QTimer::singleShot(0, [&] {
        auto *dialog = view->findChild<QFileDialog *>();
        if (!dialog)
            return;
        title = dialog->windowTitle();
        accept = dialog->labelText(QFileDialog::Accept);
        directoryMode = dialog->fileMode() == QFileDialog::Directory;
        startedIn = dialog->directory().absolutePath();
        dialog->selectFile(target);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    view->chooseOutputFolder();
    QCOMPARE(title, QStringLiteral("Elegí la carpeta de destino"));
    QCOMPARE(accept, QStringLiteral("Elegir"));
    QVERIFY(directoryMode);
    QCOMPARE(startedIn, f.tp.path("downloads"));
    QCOMPARE(view->outputFolder(), QUrl::fromLocalFile(target));
    // A choice made in the real dialog is stored just like one from a replaced chooser.
    QCOMPARE(f.tp.platform().settings->outputFolder(), std::optional<QString>(target));
}

void TestFolder::openFolderButton() {
    WindowFixture f;
    ContentView *view = f.open();
    // The button has to stay usable while a download runs.
    Access::setRunning(f.manager(), true);
    auto *open = f.find<QPushButton>("openFolderButton");
    QVERIFY(open->isEnabled());
    open->click();
    // The test workspace only records the request, so no file manager opens. Comparing the whole
    // list also proves that one click makes one request.
    QCOMPARE(f.tp.workspace->openedFolders, QList<QUrl>{view->outputFolder()});
}

PELORIN_WINDOW_TEST_MAIN(TestFolder)
#include "tst_folder.moc"
