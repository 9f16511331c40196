// The audio analysis panel: the button's label and enabling, the result row, the error line,
// and the clearing that follows every change of the link text.

#include "ui/controls/disclosure.h"
#include "ui/controls/elidedlabel.h"
#include "ui/controls/mnemonic.h"
#include "ui/form/analysisbutton.h"
#include "ui/form/analysisline.h"
#include "ui/theme/theme.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Built anew on each call and compared by value, so a case can call it again for the expected
// result.
MediaAnalysis sample() {
    MediaAnalysis a;
    a.title = QStringLiteral("Concierto en vivo");
    a.codec = QStringLiteral("opus");
    a.container = QStringLiteral("webm");
    a.bitrate = 129.6;
    return a;
}
} // namespace

// Most states are put straight on the manager through Access, so the row can be checked without
// waiting for an analysis. The last case goes the whole way, from the button through the fake
// engine to the error line.
class TestAnalysisPanel : public QObject {
    Q_OBJECT
private slots:
    void button_data();
    void button();
    void resultRow();
    void longTitleStaysOnOneLine();
    void errorLine();
    void longerErrorTakesMoreLines();
    void resultWinsOverError();
    void editsClear_data();
    void editsClear();
    void sameValueEditClearsNothing();
    void pressRunsTheEngineWithTheCookiesChoice();
};

void TestAnalysisPanel::button_data() {
    QTest::addColumn<bool>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("busy"); // "", "analyzing", "running", "updating"
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("label");

    QTest::newRow("empty") << true << ""
                           << "" << false << "Analizar audio";
    // The text is not empty here, so a plain emptiness test would wrongly enable the button.
    QTest::newRow("white space only") << true << " \n\t"
                                      << "" << false << "Analizar audio";
    QTest::newRow("a link") << true << "https://example.com/v"
                            << "" << true << "Analizar audio";
    QTest::newRow("no engine") << false << "https://example.com/v"
                               << "" << false << "Analizar audio";
    QTest::newRow("analysing") << true << "https://example.com/v"
                               << "analyzing" << false << "Analizando…";
    // Only an analysis in progress blocks another one; a download or an update may run beside it.
    QTest::newRow("a download does not disable it") << true << "https://example.com/v"
                                                    << "running" << true << "Analizar audio";
    QTest::newRow("an update does not disable it") << true << "https://example.com/v"
                                                   << "updating" << true << "Analizar audio";
}

void TestAnalysisPanel::button() {
    QFETCH(bool, engine);
    QFETCH(QString, text);
    QFETCH(QString, busy);
    QFETCH(bool, enabled);
    QFETCH(QString, label);

    // Whether there is an engine is settled when the fixture is built, before the window opens.
    WindowFixture f(Tools{engine, true});
    f.open();
    f.find<QPlainTextEdit>("urlEditor")->setPlainText(text);
    // At most one of these three calls passes true, because `busy` holds a single word.
    Access::setAnalyzing(f.manager(), busy == QLatin1String("analyzing"));
    Access::setRunning(f.manager(), busy == QLatin1String("running"));
    Access::setUpdating(f.manager(), busy == QLatin1String("updating"));
    auto *button = f.find<AnalysisButton>("analyzeButton");
    QCOMPARE(button->isEnabled(), enabled);
    // The visible text may carry an accelerator mark, which is removed before comparing; the
    // accessible name must match without any such help.
    QCOMPARE(withoutMnemonic(button->text()), label);
    QCOMPARE(button->accessibleName(), label);
    // The rows with a download or an update also prove that the spinner stays still for them.
    QCOMPARE(button->isSpinning(), busy == QLatin1String("analyzing"));
    if (busy == QLatin1String("analyzing"))
        QVERIFY(!f.find<QWidget>("analysisLine")->isVisible());
}

void TestAnalysisPanel::resultRow() {
    WindowFixture f;
    f.open();
    QVERIFY(!f.find<QWidget>("analysisLine")->isVisible());
    Access::setAnalysis(f.manager(), sample());
    QVERIFY(f.find<QWidget>("analysisResult")->isVisible());
    QVERIFY(!f.find<QWidget>("analysisError")->isVisible());
    QCOMPARE(f.find<ElidedLabel>("analysisTitle")->text(), QStringLiteral("Concierto en vivo"));
    // The description comes from the same object, so this checks the prefix and the wiring, not
    // how codec and bitrate are worded.
    QCOMPARE(f.find<QLabel>("analysisDescription")->text(),
             QStringLiteral("Mejor audio disponible: ") + sample().sourceDescription());
    f.shootBoth(QStringLiteral("analysis-result"));

    Access::setAnalysis(f.manager(), std::nullopt);
    QVERIFY(!f.find<QWidget>("analysisLine")->isVisible());
}

void TestAnalysisPanel::longTitleStaysOnOneLine() {
    WindowFixture f;
    f.open();
    MediaAnalysis a = sample();
    // 21 characters repeated 20 times make 420, far too wide for the row.
    a.title = QStringLiteral("Un título larguísimo ").repeated(20);
    Access::setAnalysis(f.manager(), a);
    auto *title = f.find<ElidedLabel>("analysisTitle");
    // How much is cut depends on the width the layout gives, so this is polled. Only shownText()
    // is shortened; text() must keep the whole title.
    QTRY_VERIFY(title->shownText() != title->text());
    // A height of exactly one font line shows that the title was cut and not wrapped.
    QCOMPARE(title->height(), title->fontMetrics().height());
    QCOMPARE(title->text(), a.title);
}

void TestAnalysisPanel::errorLine() {
    WindowFixture f;
    f.open();
    const QString message = QStringLiteral("No pude analizar el enlace.");
    Access::setAnalysisError(f.manager(), message);
    QVERIFY(f.find<QWidget>("analysisError")->isVisible());
    QVERIFY(!f.find<QWidget>("analysisResult")->isVisible());
    auto *text = f.find<QLabel>("analysisErrorText");
    QCOMPARE(text->text(), message);
    // Orange, in the shade that reads as small text on the card.
    const QColor ink = text->palette().color(QPalette::WindowText);
    QCOMPARE(ink, Theme::orangeText(text->palette()));
    // Dividing by 10 compares hues in steps of ten degrees: 31 and 38 both give 3, so the text
    // shade may differ slightly from the plain orange without becoming another colour.
    QCOMPARE(ink.hue() / 10, Theme::orange(text->palette()).hue() / 10);
    // 4.5 is the contrast ratio WCAG asks of normal-sized text at level AA.
    QVERIFY(Theme::contrast(ink, Theme::cardGround(text->palette())) >= 4.5);
    f.shoot(QStringLiteral("analysis-error"), f.find("downloadCard"));
}

void TestAnalysisPanel::longerErrorTakesMoreLines() {
    WindowFixture f;
    f.open();
    // The short message goes first to set the height of one line, the measure for the long one.
    Access::setAnalysisError(f.manager(), QStringLiteral("Corto."));
    auto *text = f.find<QLabel>("analysisErrorText");
    QTRY_VERIFY(text->isVisible());
    const int oneLine = text->height();
    // Heights measured for the short text at this width must not be reused for the long one.
    QCOMPARE(text->heightForWidth(text->width()), oneLine);
    Access::setAnalysisError(
        f.manager(), QStringLiteral("El servidor respondió con un error largo. ").repeated(8));
    // The message now has 336 characters. The label grows when the layout runs again, hence the
    // polling.
    QTRY_VERIFY(text->height() > 2 * oneLine);
    QCOMPARE(text->height(), text->heightForWidth(text->width()));
    QFont larger = text->font();
    // The size is read through QFontInfo because QFont::pixelSize() is -1 for a font set in
    // points.
    larger.setPixelSize(2 * QFontInfo(larger).pixelSize());
    // Measured before the font changes and at the same width, so a larger result can only come
    // from the font; a height remembered for the old font would fail here.
    const int before = text->heightForWidth(text->width());
    text->setFont(larger);
    QVERIFY(text->heightForWidth(text->width()) > before);
}

void TestAnalysisPanel::resultWinsOverError() {
    WindowFixture f;
    f.open();
    // The manager is given both values, the error first, and the row has to choose between them.
    Access::setAnalysisError(f.manager(), QStringLiteral("error"));
    Access::setAnalysis(f.manager(), sample());
    QVERIFY(f.find<QWidget>("analysisResult")->isVisible());
    QVERIFY(!f.find<QWidget>("analysisError")->isVisible());
}

void TestAnalysisPanel::editsClear_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("typing a character") << "type";
    QTest::newRow("deleting a character") << "delete";
    QTest::newRow("pressing the download button") << "download";
}

void TestAnalysisPanel::editsClear() {
    QFETCH(QString, how);
    WindowFixture f;
    // Gives the row that presses the download button a run that ends well; the other two rows
    // start none.
    f.engine.setScenario(QStringLiteral("[download]\nexit 0\n"));
    f.open();
    auto *editor = f.find<QPlainTextEdit>("urlEditor");
    // The link has to be typed before the analysis is set, since each typed character would clear
    // it.
    QTest::keyClicks(editor, QStringLiteral("https://example.com/v"));
    Access::setAnalysis(f.manager(), sample());
    // Setting both values makes the case prove both are cleared; with one alone, a leftover of the
    // other would go unnoticed.
    Access::setAnalysisError(f.manager(), QStringLiteral("también un error"));
    if (how == QLatin1String("type"))
        QTest::keyClick(editor, Qt::Key_X);
    else if (how == QLatin1String("delete"))
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        f.find<QPushButton>("downloadButton")->click();
    // Checked without waiting: the clearing has to be done by the time the key press or click
    // returns.
    QCOMPARE(f.manager().analysis(), std::nullopt);
    QCOMPARE(f.manager().analysisError(), std::nullopt);
    QVERIFY(!f.find<QWidget>("analysisLine")->isVisible());
}

void TestAnalysisPanel::sameValueEditClearsNothing() {
    WindowFixture f;
    f.open();
    auto *editor = f.find<QPlainTextEdit>("urlEditor");
    QTest::keyClicks(editor, QStringLiteral("https://example.com/b"));
    Access::setAnalysis(f.manager(), sample());
    // Typing "b" over a selected "b" leaves the text as it was.
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    // textCursor() returned a copy, so the selection reaches the editor only through this call.
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_B);
    // Confirms the premise: the edit took place and the text is the same.
    QCOMPARE(editor->toPlainText(), QStringLiteral("https://example.com/b"));
    // The analysis survives, so clearing must depend on the text's value and not on the mere fact
    // of an edit.
    QCOMPARE(f.manager().analysis(), sample());
}

void TestAnalysisPanel::pressRunsTheEngineWithTheCookiesChoice() {
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[simulate]\nexit 1\n"));
    f.open();
    // The cookies choice counts with the advanced section closed again too.
    auto *advanced = f.find<Disclosure>("advancedSection");
    advanced->setExpanded(true);
    auto *cookies = f.find<QComboBox>("cookiesPicker");
    // An entry that is not found gives index -1, which leaves nothing chosen, and the argument
    // check below then fails.
    cookies->setCurrentIndex(cookies->findText(QStringLiteral("Firefox")));
    advanced->setExpanded(false);
    const QString text = QStringLiteral("  https://example.com/watch?v=9  ");
    f.find<QPlainTextEdit>("urlEditor")->setPlainText(text);
    f.find<QPushButton>("analyzeButton")->click();
    // The engine is a separate process, hence the long limit. The wait relies on the click having
    // started the analysis already; otherwise it would pass at once.
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isAnalyzing(), 20000);
    const QList<FakeRun> runs = f.engine.runs(QStringLiteral("simulate"));
    // Compared before first(), which must not be called on an empty list.
    QCOMPARE(runs.size(), 1);
    const QStringList args = runs.first().arguments;
    const qsizetype at = args.indexOf(QStringLiteral("--cookies-from-browser"));
    // Without the test for `at`, a missing option (-1) would make at + 1 point to the first
    // argument. value() gives an empty string when nothing follows the option.
    QVERIFY2(at >= 0 && args.value(at + 1) == QLatin1String("firefox"),
             qPrintable(args.join(u' ')));
    // The blanks around the typed link are gone, and the link comes last, after the options.
    QCOMPARE(args.last(), QStringLiteral("https://example.com/watch?v=9"));
    // The failed run ends in the error line.
    QVERIFY(f.manager().analysisError().has_value());
    QTRY_VERIFY(f.find<QWidget>("analysisError")->isVisible());
}

PELORIN_WINDOW_TEST_MAIN(TestAnalysisPanel)
#include "tst_analysispanel.moc"
