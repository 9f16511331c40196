// The technical log panel: closed at launch, the placeholder, the log verbatim, growth appended
// without moving the view, a cut replacing the text.

#include "ui/log/logpanel.h"
#include "windowfixture.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

// Compares the panel's text with the manager's log as the section is opened, closed and written
// to. The text widget is made at the first opening and then kept, so the tests look it up after
// the first click and may hold the pointer across later ones. New entries are appended until the
// manager cuts the log; a cut raises logCutCount, and the panel must then match the shortened log.
class TestLogPanel : public QObject {
    Q_OBJECT
private slots:
    void closedAtLaunchThenPlaceholder();
    void showsTheLogVerbatim();
    void growthDoesNotMoveTheView();
    void cutReplacesTheText();
    void changesWhileClosedShowOnOpening();
};

void TestLogPanel::closedAtLaunchThenPlaceholder() {
    WindowFixture f;
    f.open();
    // Closed, the section has not made its text yet.
    QVERIFY(!f.find<QPlainTextEdit>("logText"));
    QVERIFY(f.manager().logText().isEmpty());
    f.find<QToolButton>("logToggle")->click();
    auto *text = f.find<QPlainTextEdit>("logText");
    QVERIFY(text);
    QVERIFY(text->isVisible());
    QCOMPARE(text->toPlainText(), QStringLiteral("Todavía no hay actividad."));
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(text->parentWidget()->height(), 160);
    f.shootBoth(QStringLiteral("log-open-empty"));
    // Closing hides the same widget and does not delete it, so the pointer is still good for the
    // check below.
    f.find<QToolButton>("logToggle")->click();
    QVERIFY(!text->isVisible());
}

void TestLogPanel::showsTheLogVerbatim() {
    WindowFixture f;
    f.open();
    f.find<QToolButton>("logToggle")->click();
    const QString entry = QStringLiteral("▶ example.com / v\n[download]  12.5% of 3.00MiB\n");
    f.manager().appendLog(entry);
    auto *text = f.find<QPlainTextEdit>("logText");
    QCOMPARE(text->toPlainText(), entry);
    f.manager().appendLog(QStringLiteral("↻ Reintentando con IPv4…\n"));
    QCOMPARE(text->toPlainText(), f.manager().logText());
    f.shootBoth(QStringLiteral("log-open"));
}

void TestLogPanel::growthDoesNotMoveTheView() {
    WindowFixture f;
    f.open();
    f.find<QToolButton>("logToggle")->click();
    auto *text = f.find<QPlainTextEdit>("logText");
    for (int i = 0; i < 60; ++i)
        f.manager().appendLog(QStringLiteral("línea %1\n").arg(i));
    QScrollBar *bar = text->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    // A QPlainTextEdit scrolls in lines, so this puts the view five lines down, where a jump to
    // the top or the bottom would show.
    bar->setValue(5);
    const quint64 cuts = f.manager().logCutCount();
    f.manager().appendLog(QStringLiteral("una más\n"));
    // No cut may happen here, or the text would be replaced and not appended to.
    QCOMPARE(f.manager().logCutCount(), cuts);
    QCOMPARE(bar->value(), 5);
    QCOMPARE(text->toPlainText(), f.manager().logText());
    // The window around the box did not grow.
    QCOMPARE(text->parentWidget()->height(), 160);
}

void TestLogPanel::cutReplacesTheText() {
    WindowFixture f;
    f.open();
    f.find<QToolButton>("logToggle")->click();
    auto *text = f.find<QPlainTextEdit>("logText");
    const QString line = QStringLiteral("0123456789").repeated(99) + u'\n'; // 1000 characters
    f.manager().appendLog(QStringLiteral("PRIMERA\n"));
    const quint64 cuts = f.manager().logCutCount();
    // Stops at the first cut. The 60 passes add at most 60 × 991 = 59460 characters, and if no cut
    // has come by then the next check fails instead of the loop running on.
    for (int i = 0; i < 60 && f.manager().logCutCount() == cuts; ++i)
        f.manager().appendLog(line);
    QVERIFY(f.manager().logCutCount() > cuts);
    QVERIFY(!f.manager().logText().contains(QStringLiteral("PRIMERA")));
    QCOMPARE(text->toPlainText(), f.manager().logText());
}

void TestLogPanel::changesWhileClosedShowOnOpening() {
    WindowFixture f;
    f.open();
    f.manager().appendLog(QStringLiteral("antes de abrir\n"));
    // The first opening has to fill the new widget with what was logged before it existed.
    f.find<QToolButton>("logToggle")->click();
    auto *text = f.find<QPlainTextEdit>("logText");
    QCOMPARE(text->toPlainText(), QStringLiteral("antes de abrir\n"));
    f.find<QToolButton>("logToggle")->click();
    f.manager().appendLog(QStringLiteral("cerrado\n"));
    // The second opening shows the kept widget, which has to include the entry added while it was
    // hidden.
    f.find<QToolButton>("logToggle")->click();
    QCOMPARE(text->toPlainText(), QStringLiteral("antes de abrir\ncerrado\n"));
}

PELORIN_WINDOW_TEST_MAIN(TestLogPanel)
#include "tst_logpanel.moc"
