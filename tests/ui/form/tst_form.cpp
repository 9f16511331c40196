// The download form: first-launch values, the video/audio swap, the download button and its
// shortcut, and what a press hands to the manager.

#include "ui/controls/disclosure.h"
#include "ui/controls/mnemonic.h"
#include "ui/controls/tintedbadge.h"
#include "ui/form/downloadform.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
// Picks an entry by its exact, case-sensitive text. findText gives -1 when nothing matches, and
// the check stops that from clearing the selection. QVERIFY2 returns from this helper alone: the
// calling test records the failure and goes on with the picker unchanged.
void choose(QComboBox *picker, const QString &text) {
    const int index = picker->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    picker->setCurrentIndex(index);
}
} // namespace

// Opens a WindowFixture in each test, acts on widgets found by object name, and compares what
// shows with the form's DownloadOptions and the manager's queue. No widget is shared between tests
// or data rows. A slot ending in _data fills the table for the slot of the same name, which Qt
// Test runs once per row.
class TestForm : public QObject {
    Q_OBJECT
private slots:
    void firstLaunch();
    void pickersOfferEveryCaseInOrder();
    void kindSwap_data();
    void kindSwap();
    void hiddenValuesStayInTheRecord();
    void downloadButton_data();
    void downloadButton();
    void controlReturn_data();
    void controlReturn();
    void refusedTextStaysInTheEditor();
    void pressQueuesWithTheFormsOptions();
};

void TestForm::firstLaunch() {
    WindowFixture f;
    ContentView *view = f.open();
    auto *editor = f.find<QPlainTextEdit>("urlEditor");
    QCOMPARE(editor->toPlainText(), QString());
    QCOMPARE(editor->placeholderText(), QStringLiteral("Pegá una o varias URLs, una por línea…"));
    QVERIFY(editor->hasFocus());
    QVERIFY(f.find<QPushButton>("kindVideoButton")->isChecked());
    QVERIFY(!f.find<QPushButton>("kindAudioButton")->isChecked());
    QCOMPARE(f.find<QComboBox>("qualityPicker")->currentText(), QStringLiteral("1080p"));
    QCOMPARE(f.find<QComboBox>("audioFormatPicker")->currentText(), QStringLiteral("Original"));
    QCOMPARE(f.find<QComboBox>("audioQualityPicker")->currentText(), QStringLiteral("320 kbps"));
    // A combo box is announced by its value; its name comes from the caption it has or had.
    for (const auto &[picker, name] : {std::pair{"qualityPicker", "Calidad"},
                                       {"audioFormatPicker", "Formato"},
                                       {"audioQualityPicker", "Calidad de salida"}})
        QCOMPARE(f.find<QComboBox>(picker)->accessibleName(), QString::fromUtf8(name));
    // The advanced options are made when first opened, not for the first frame.
    QVERIFY(!f.find<Disclosure>("advancedSection")->isExpanded());
    QVERIFY(!f.find<Disclosure>("advancedSection")->content());
    QVERIFY(!view->findChild<QWidget *>(QStringLiteral("metadataCheck")));
    QVERIFY(!f.find<Disclosure>("logSection")->isExpanded());
    QCOMPARE(f.find<QLabel>("notice")->text(),
             QStringLiteral("Usá únicamente contenido que tengas permiso para descargar."));

    // Apart from the folder, the expected record is a default-constructed DownloadOptions, so the
    // defaults of the struct and the values the form starts with have to change together. The same
    // record is compared again once the advanced controls exist: building them must not alter an
    // option.
    DownloadOptions expected;
    expected.outputFolder = QUrl::fromLocalFile(f.tp.path("downloads"));
    QCOMPARE(view->form()->options(), expected);

    f.find<QToolButton>("advancedToggle")->click();
    QVERIFY(f.find<QWidget>("metadataCheck")->isVisible());
    QVERIFY(f.find<QCheckBox>("metadataCheck")->isChecked());
    QVERIFY(f.find<QCheckBox>("thumbnailCheck")->isChecked());
    QVERIFY(!f.find<QCheckBox>("subtitlesCheck")->isChecked());
    QVERIFY(!f.find<QCheckBox>("sponsorCheck")->isChecked());
    QCOMPARE(f.find<QComboBox>("cookiesPicker")->currentText(), QStringLiteral("No usar cookies"));
    QCOMPARE(f.find<QComboBox>("cookiesPicker")->accessibleName(),
             QStringLiteral("Cookies del navegador"));
    QCOMPARE(view->form()->options(), expected);
    // Closed again, they are hidden, not gone.
    f.find<QToolButton>("advancedToggle")->click();
    QVERIFY(!f.find<QWidget>("metadataCheck")->isVisible());
    f.find<QToolButton>("advancedToggle")->click();
    f.shootBoth(QStringLiteral("form-advanced-open"));
}

void TestForm::pickersOfferEveryCaseInOrder() {
    WindowFixture f;
    f.open();
    // The cookies picker is inside the advanced section and does not exist until that has been
    // opened.
    f.find<QToolButton>("advancedToggle")->click();
    const auto texts = [](QComboBox *picker) {
        QStringList all;
        for (int i = 0; i < picker->count(); ++i)
            all << picker->itemText(i);
        return all;
    };
    QCOMPARE(
        texts(f.find<QComboBox>("qualityPicker")),
        QStringList({"Mejor disponible", "4K (2160p)", "1440p", "1080p", "720p", "480p", "360p"}));
    QCOMPARE(texts(f.find<QComboBox>("audioFormatPicker")),
             QStringList({"Original", "MP3", "M4A", "Opus"}));
    QCOMPARE(
        texts(f.find<QComboBox>("audioQualityPicker")),
        QStringList({"Máxima (VBR)", "320 kbps", "256 kbps", "192 kbps", "128 kbps", "96 kbps"}));
    // The test platform is a Linux desktop, where the engine cannot read Safari's cookies.
    QCOMPARE(texts(f.find<QComboBox>("cookiesPicker")),
             QStringList({"No usar cookies", "Chrome", "Firefox", "Brave", "Edge"}));
}

void TestForm::kindSwap_data() {
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("qualityLabel");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<QString>("noteSymbol");
    QTest::addColumn<QString>("noteText");
    QTest::addColumn<QString>("shot");

    QTest::newRow("video") << false << "Original"
                           << "Calidad máxima" << false << ""
                           << ""
                           << "form-video";
    QTest::newRow("audio original")
        << true << "Original"
        << "Formato y calidad" << true << "checkmark.seal.fill"
        << "Original conserva el mejor audio que entrega YouTube, sin perder calidad al convertir."
        << "form-audio-original";
    QTest::newRow("audio mp3") << true << "MP3"
                               << "Formato y calidad" << false << "info.circle.fill"
                               << "El bitrate elegido corresponde al archivo convertido. No puede "
                                  "mejorar una fuente de YouTube con menor calidad."
                               << "form-audio-mp3";
}

void TestForm::kindSwap() {
    QFETCH(bool, audio);
    QFETCH(QString, format);
    QFETCH(QString, qualityLabel);
    QFETCH(bool, badge);
    QFETCH(QString, noteSymbol);
    QFETCH(QString, noteText);
    QFETCH(QString, shot);

    WindowFixture f;
    f.open();
    // The subtitles box checked further down is made when this section opens; without the click
    // the lookup would have nothing to find.
    f.find<QToolButton>("advancedToggle")->click();
    if (audio)
        f.find<QPushButton>("kindAudioButton")->click();
    // This runs in the video row too, where the picker is hidden; there Original is already the
    // current entry, so nothing changes.
    choose(f.find<QComboBox>("audioFormatPicker"), format);

    QCOMPARE(withoutMnemonic(f.find<QLabel>("qualityLabel")->text()), qualityLabel);
    // A label's mnemonic moves the focus to its buddy. The one caption serves both kinds, so the
    // buddy has to follow the swap, or the shortcut would aim at the hidden picker.
    QCOMPARE(f.find<QLabel>("qualityLabel")->buddy(),
             f.find<QWidget>(audio ? "audioFormatPicker" : "qualityPicker"));
    QCOMPARE(f.find<QWidget>("qualityPicker")->isVisible(), !audio);
    QCOMPARE(f.find<QWidget>("audioFormatPicker")->isVisible(), audio);
    // Worked through the rows: video gives false for badge and bitrate, audio with Original gives
    // true and false, audio with MP3 gives false and true.
    QCOMPARE(f.find<QWidget>("originalBadge")->isVisible(), audio && badge);
    QCOMPARE(f.find<QWidget>("audioQualityPicker")->isVisible(), audio && !badge);
    // The bitrate box's title is not drawn, yet a label beside it names it.
    auto *bitrate = f.find<QWidget>("audioQualityPicker");
    // Stays null when no label has the picker as its buddy, and the check after the loop then
    // stops the test before title is read.
    QLabel *title = nullptr;
    for (QLabel *label :
         bitrate->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == bitrate)
            title = label;
    }
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Calidad de salida"));
    QCOMPARE(title->isVisible(), bitrate->isVisible());
    // QSize::isEmpty is true when width or height is zero or less. The label can thus count as
    // visible to Qt, as the line above asks for MP3, and still take no area.
    QVERIFY(title->size().isEmpty());
    QCOMPARE(f.find<QWidget>("audioNote")->isVisible(), audio);
    QCOMPARE(f.find<QWidget>("subtitlesCheck")->isVisible(), !audio);
    if (audio) {
        QCOMPARE(f.find<QLabel>("audioNoteIcon")->property("symbol").toString(), noteSymbol);
        QVERIFY(!f.find<QLabel>("audioNoteIcon")->pixmap().isNull());
        QCOMPARE(f.find<QLabel>("audioNoteText")->text(), noteText);
        if (badge)
            QCOMPARE(f.find<TintedBadge>("originalBadge")->text(),
                     QStringLiteral("Sin reconversión"));
    }
    f.shootBoth(shot);
}

// Each value is set while its control shows and is then hidden by a later step: subtitles and
// quality by the change to audio, the bitrate by the change back to Original. The record must keep
// them all, because the form hides controls without resetting them.
void TestForm::hiddenValuesStayInTheRecord() {
    WindowFixture f;
    ContentView *view = f.open();
    f.find<QToolButton>("advancedToggle")->click();
    f.find<QCheckBox>("subtitlesCheck")->setChecked(true);
    choose(f.find<QComboBox>("qualityPicker"), QStringLiteral("720p"));
    f.find<QPushButton>("kindAudioButton")->click();
    choose(f.find<QComboBox>("audioFormatPicker"), QStringLiteral("MP3"));
    choose(f.find<QComboBox>("audioQualityPicker"), QStringLiteral("192 kbps"));
    // Has to come after the bitrate choice: Original hides that picker, so the 192 kbps expected
    // below is a value no longer on screen.
    choose(f.find<QComboBox>("audioFormatPicker"), QStringLiteral("Original"));

    // A copy taken at this moment; it does not follow the form, so it is fetched again after the
    // next click.
    DownloadOptions options = view->form()->options();
    QCOMPARE(options.kind, DownloadKind::audio);
    QCOMPARE(options.downloadSubtitles, true);
    QCOMPARE(options.quality, VideoQuality::p720);
    QCOMPARE(options.audioFormat, AudioFormat::original);
    QCOMPARE(options.audioQuality, AudioQuality::kbps192);

    // Back to video: the earlier choices show again.
    f.find<QPushButton>("kindVideoButton")->click();
    QVERIFY(f.find<QCheckBox>("subtitlesCheck")->isVisible());
    QVERIFY(f.find<QCheckBox>("subtitlesCheck")->isChecked());
    QCOMPARE(f.find<QComboBox>("qualityPicker")->currentText(), QStringLiteral("720p"));
    options = view->form()->options();
    QCOMPARE(options.kind, DownloadKind::video);
    QCOMPARE(options.audioQuality, AudioQuality::kbps192);
}

// The rows spell out one rule: the button is enabled when there is an engine and the text has
// something besides whitespace. A running download leaves it enabled and changes the label alone.
void TestForm::downloadButton_data() {
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("label");

    QTest::newRow("empty") << true << false << "" << false << "Descargar";
    QTest::newRow("only spaces and line breaks") << true << false << "  \n\t \n"
                                                 << false << "Descargar";
    // The text need not be a link here. Whether it holds a URL is judged on the press, as
    // refusedTextStaysInTheEditor shows.
    QTest::newRow("any text") << true << false << "hola" << true << "Descargar";
    QTest::newRow("no engine") << false << false << "https://example.com/v" << false << "Descargar";
    QTest::newRow("running queues more")
        << true << true << "https://example.com/v" << true << "Agregar a la cola";
}

void TestForm::downloadButton() {
    QFETCH(bool, engine);
    QFETCH(bool, running);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(QString, label);

    WindowFixture f(Tools{engine, true});
    f.open();
    Access::setRunning(f.manager(), running);
    f.find<QPlainTextEdit>("urlEditor")->setPlainText(text);
    auto *button = f.find<QPushButton>("downloadButton");
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(withoutMnemonic(button->text()), label);
    QCOMPARE(button->accessibleName(), label);
    QVERIFY(!button->icon().isNull());
}

void TestForm::controlReturn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("items");
    QTest::newRow("with a link") << "https://example.com/watch?v=1" << 1;
    QTest::newRow("blank: nothing happens") << "   " << 0;
}

// Covers both ends of the shortcut: a link goes from the keyboard through the form and the manager
// to the engine's command line, and blank text ends with no item and no alert.
void TestForm::controlReturn() {
    QFETCH(QString, text);
    QFETCH(int, items);
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nexit 0\n"));
    ContentView *view = f.open();
    auto *editor = f.find<QPlainTextEdit>("urlEditor");
    editor->setFocus();
    QTest::keyClicks(editor, text);
    QCOMPARE(view->form()->urlText(), text);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    // Checked without waiting: the item has to be queued before the key press returns. The
    // engine's run may come later.
    QCOMPARE(f.manager().items().size(), items);
    // Blank text is refused in silence, unlike text without a link, which raises an alert.
    QCOMPARE(f.manager().alertMessage(), std::nullopt);
    if (items) {
        QCOMPARE(editor->toPlainText(), QString());
        QCOMPARE(f.manager().items().first().url, text);
        // The engine's run is recorded some time after the press, so this polls for up to 20
        // seconds while events are processed.
        QTRY_COMPARE_WITH_TIMEOUT(f.engine.runs(QStringLiteral("download")).size(), 1, 20000);
        QCOMPARE(f.engine.runs(QStringLiteral("download")).first().arguments.last(), text);
    } else {
        // A refused shortcut leaves the text alone.
        QCOMPARE(editor->toPlainText(), text);
    }
}

// The text is not blank, so the button is enabled and click() gets through; the refusal comes from
// the check for a URL. On a disabled button click() would do nothing and no alert would follow.
void TestForm::refusedTextStaysInTheEditor() {
    WindowFixture f;
    ContentView *view = f.open();
    auto *editor = f.find<QPlainTextEdit>("urlEditor");
    QTest::keyClicks(editor, QStringLiteral("esto no es un enlace"));
    f.find<QPushButton>("downloadButton")->click();
    // Nothing was queued: what the user typed stays to be mended.
    QCOMPARE(editor->toPlainText(), QStringLiteral("esto no es un enlace"));
    QVERIFY(f.manager().items().isEmpty());
    QTRY_VERIFY(view->alert());
    QCOMPARE(view->alert()->text(),
             QStringLiteral("Pegá al menos una URL válida que comience con http:// o https://."));
    f.shoot(QStringLiteral("alert"), view->alert());
}

// Follows two links from the editor to the engine's arguments. The text has spaces before the
// first link and after the second, and these must not add or lose an item.
void TestForm::pressQueuesWithTheFormsOptions() {
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nexit 0\n"));
    f.open();
    f.find<QPushButton>("kindAudioButton")->click();
    choose(f.find<QComboBox>("audioFormatPicker"), QStringLiteral("MP3"));
    choose(f.find<QComboBox>("audioQualityPicker"), QStringLiteral("192 kbps"));
    // Passed through exactly as typed, untrimmed.
    f.find<QPlainTextEdit>("urlEditor")
        ->setPlainText(QStringLiteral("  https://example.com/a\nhttps://example.com/b  "));
    f.find<QPushButton>("downloadButton")->click();
    QCOMPARE(f.manager().items().size(), 2);
    // Waits for one run per link; reading first() too early could find an empty list.
    QTRY_COMPARE_WITH_TIMEOUT(f.engine.runs(QStringLiteral("download")).size(), 2, 30000);
    const QStringList args = f.engine.runs(QStringLiteral("download")).first().arguments;
    // QStringList::contains compares whole elements, so mp3 must be an argument of its own. On
    // failure the full command line is printed.
    QVERIFY2(args.contains(QStringLiteral("mp3")), qPrintable(args.join(u' ')));
    QVERIFY2(args.contains(QStringLiteral("192K")), qPrintable(args.join(u' ')));
    QVERIFY(args.join(u' ').contains(f.tp.path("downloads")));
}

// TestForm is declared in a .cpp file, so moc's output for its Q_OBJECT is included below; without
// that the program would not link.
PELORIN_WINDOW_TEST_MAIN(TestForm)
#include "tst_form.moc"
