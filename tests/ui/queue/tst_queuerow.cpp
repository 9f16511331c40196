// What one queue row shows, decided by pure functions, and where the delegate puts it.

#include "ui/queue/downloadrowdelegate.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

// A fresh item with a random id and a fixed link and title. The link is spelled out again in the
// expected values of linkLine_data and accessibleText_data, so a change here must be made there
// too. Whatever a test does not set keeps the default of DownloadItem.
DownloadItem makeItem(DownloadState state) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.url = QStringLiteral("https://example.com/watch?v=abc");
    item.title = QStringLiteral("example.com / watch");
    item.state = state;
    return item;
}

// Eight copies of a sentence of 57 characters, 456 in total: enough to overflow two caption lines
// at 300 pixels, which errorLines relies on, and to need a second line at 852 pixels, which
// heightFollowsContent relies on.
const QString longError =
    QStringLiteral("yt-dlp finalizó con código 1. Revisá el detalle técnico. ").repeated(8);

} // namespace

// Qt Test finds the tests through the private slots and runs each one once for every row its _data
// partner adds; heightFollowsContent has no partner and runs once. Several slots share their name
// with the free function they test, which is why the bodies call those functions with a leading
// "::".
class QueueRowTest : public QObject {
    Q_OBJECT
private slots:
    void percentageTruncates_data();
    void percentageTruncates();
    void barFraction_data();
    void barFraction();
    void detailTexts_data();
    void detailTexts();
    void bodyAndReveal_data();
    void bodyAndReveal();
    void iconAndColour_data();
    void iconAndColour();
    void fileSize_data();
    void fileSize();
    void linkLine_data();
    void linkLine();
    void accessibleText_data();
    void accessibleText();
    void announcedStep_data();
    void announcedStep();
    void errorLines_data();
    void errorLines();
    void geometryKeepsPartsApart_data();
    void geometryKeepsPartsApart();
    void heightFollowsContent();
};

// The table pins both the rounding rule and the limits. Converting NaN or a double beyond the
// integer's range to an integer is undefined in C++, so the extreme rows can hold only if the
// value is limited before the cast.
void QueueRowTest::percentageTruncates_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<qint64>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("half") << 0.5 << qint64(50);
    // 0.999 × 100 is 99.9 and must show as 99, so that 100 is kept for a download that has reached
    // 1.0.
    QTest::newRow("0.999 is not rounded up") << 0.999 << qint64(99);
    QTest::newRow("processing floor 0.98") << 0.98 << qint64(98);
    QTest::newRow("complete") << 1.0 << qint64(100);
    // 0.29 × 100 is 28.999… in binary: dropping the fraction gives 28, as the rule says.
    QTest::newRow("product just under a whole") << 0.29 << qint64(28);
    // -0.004 × 100 is -0.4. Cutting the fraction or limiting at zero both give 0, while rounding
    // down would give -1.
    QTest::newRow("tiny negative drops to zero") << -0.004 << qint64(0);
    // NaN compares false with every number, so a limit written as plain comparisons can let it
    // through. It has to come out as 0.
    QTest::newRow("NaN") << std::nan("") << qint64(0);
    QTest::newRow("+inf") << inf << qint64(100);
    QTest::newRow("-inf") << -inf << qint64(0);
    QTest::newRow("1e300") << 1e300 << qint64(100);
    QTest::newRow("-1e300") << -1e300 << qint64(0);
    // Multiplying this by 100 overflows to infinity, so the limit has to hold whichever comes
    // first, the product or the comparison.
    QTest::newRow("largest finite") << std::numeric_limits<double>::max() << qint64(100);
}

void QueueRowTest::percentageTruncates() {
    QFETCH(double, progress);
    QFETCH(qint64, expected);
    QCOMPARE(rowDisplay::percentage(progress), expected);
}

// The same odd inputs as for the percentage, but the result stays a fraction from 0.0 to 1.0 and
// keeps its decimals: 0.25 comes back as 0.25.
void QueueRowTest::barFraction_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("inside") << 0.25 << 0.25;
    QTest::newRow("NaN") << std::nan("") << 0.0;
    QTest::newRow("negative") << -3.0 << 0.0;
    QTest::newRow("over one") << 1.5 << 1.0;
    QTest::newRow("+inf") << inf << 1.0;
    QTest::newRow("-inf") << -inf << 0.0;
}

void QueueRowTest::barFraction() {
    QFETCH(double, progress);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a small relative difference, and that allowance shrinks to nothing
    // when the expected value is 0.0. The rows that end at zero must therefore be exactly zero.
    QCOMPARE(rowDisplay::barFraction(progress), expected);
}

// The first four columns are what the item stores, the last three what the row shows. An empty
// expected text means that part is left out. Plain literals fit the QString columns because Qt
// Test turns a const char * into a QString.
void QueueRowTest::detailTexts_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("eta");
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<QString>("shownSpeed");
    QTest::addColumn<QString>("remaining");
    using S = DownloadState;
    // 0.423 gives 42.3 and shows as 42%. The speed gets a decimal comma and a space before its
    // unit, and the time left gets its word in front.
    QTest::newRow("all present, in Spanish form") << S::downloading << 0.423 << "2.50MiB/s"
                                                  << "00:12"
                                                  << "42%"
                                                  << "2,50 MiB/s"
                                                  << "Faltan 00:12";
    // "NA" in this exact spelling means that there is no estimate, so the row leaves the remaining
    // time out, just as it does for an empty text.
    QTest::newRow("eta NA") << S::downloading << 0.1 << "1.00KiB/s"
                            << "NA"
                            << "10%"
                            << "1,00 KiB/s"
                            << "";
    QTest::newRow("eta empty") << S::downloading << 0.1 << "1.00KiB/s"
                               << ""
                               << "10%"
                               << "1,00 KiB/s"
                               << "";
    // The comparison with "NA" minds the case: "na" is taken for a time like any other text.
    QTest::newRow("eta na in lower case is shown") << S::downloading << 0.1 << ""
                                                   << "na"
                                                   << "10%"
                                                   << ""
                                                   << "Faltan na";
    QTest::newRow("speed empty") << S::downloading << 0.999 << ""
                                 << "00:01"
                                 << "99%"
                                 << ""
                                 << "Faltan 00:01";
    // There is no number in front of the unit to rewrite, so the text must come through unchanged
    // rather than be dropped.
    QTest::newRow("speed the engine does not know stays") << S::downloading << 0.2 << "Unknown B/s"
                                                          << ""
                                                          << "20%"
                                                          << "Unknown B/s"
                                                          << "";
    QTest::newRow("whole bytes get their space") << S::downloading << 0.2 << "512B/s"
                                                 << ""
                                                 << "20%"
                                                 << "512 B/s"
                                                 << "";
    QTest::newRow("NaN progress") << S::downloading << std::nan("") << ""
                                  << ""
                                  << "0%"
                                  << ""
                                  << "";
    // The item still holds the last speed and time from the download, and neither may show once
    // the state is processing.
    QTest::newRow("processing: the percentage alone") << S::processing << 0.98 << "3.10MiB/s"
                                                      << "00:01"
                                                      << "98%"
                                                      << ""
                                                      << "";
}

void QueueRowTest::detailTexts() {
    QFETCH(DownloadState, state);
    QFETCH(double, progress);
    QFETCH(QString, speed);
    QFETCH(QString, eta);
    QFETCH(QString, percentage);
    QFETCH(QString, shownSpeed);
    QFETCH(QString, remaining);
    DownloadItem item = makeItem(state);
    item.progress = progress;
    item.speed = speed;
    item.eta = eta;
    // The "::" is needed: within the class, the plain name finds the test slot, which hides the
    // free function.
    const DetailTexts texts = ::detailTexts(item);
    QCOMPARE(texts.percentage, percentage);
    QCOMPARE(texts.speed, shownSpeed);
    // The stored value stays as the engine printed it.
    QCOMPARE(item.speed, speed);
    QCOMPARE(texts.remaining, remaining);
}

// The flags say whether the item gets an error message or an output path; the table then shows
// which of them counts in which state. The body follows the state first, and the reveal button
// needs both the completed state and a path.
void QueueRowTest::bodyAndReveal_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<bool>("hasPath");
    QTest::addColumn<RowBody>("body");
    QTest::addColumn<bool>("reveal");
    using S = DownloadState;
    QTest::newRow("waiting") << S::waiting << false << false << RowBody::link << false;
    QTest::newRow("downloading") << S::downloading << false << false << RowBody::progress << false;
    // A path can be set while the state is still processing. The button has to wait for the
    // completed state.
    QTest::newRow("processing with path")
        << S::processing << false << true << RowBody::progress << false;
    QTest::newRow("completed with file") << S::completed << false << true << RowBody::link << true;
    QTest::newRow("completed without file")
        << S::completed << false << false << RowBody::link << false;
    // A path alone does not bring the button: a failed row shows its error and offers no file.
    QTest::newRow("failed with a known path")
        << S::failed << true << true << RowBody::error << false;
    QTest::newRow("cancelled") << S::cancelled << false << false << RowBody::link << false;
    // A message left on an item that is downloading must not replace its progress bar.
    QTest::newRow("downloading beats an error")
        << S::downloading << true << false << RowBody::progress << false;
}

void QueueRowTest::bodyAndReveal() {
    QFETCH(DownloadState, state);
    QFETCH(bool, hasError);
    QFETCH(bool, hasPath);
    QFETCH(RowBody, body);
    QFETCH(bool, reveal);
    DownloadItem item = makeItem(state);
    // Without the flag the field is not touched at all, so the item is tested with the message
    // unset rather than set to an empty text.
    if (hasError)
        item.errorMessage = QStringLiteral("Falló.");
    if (hasPath)
        item.outputPath = QStringLiteral("/tmp/video.mp4");
    QCOMPARE(rowBody(item), body);
    QCOMPARE(hasRevealButton(item), reveal);
}

// Icon and label have separate colour columns because they may differ within one state: a
// downloading icon takes the accent, its label the accent's text shade. Waiting and cancelled use
// the secondary colour for both.
void QueueRowTest::iconAndColour_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QColor>("iconColour");
    QTest::addColumn<QColor>("labelColour");
    using S = DownloadState;
    const QColor secondary = Theme::secondaryText();
    const QColor accent = Theme::accent();
    QTest::newRow("waiting") << S::waiting << "clock" << secondary << secondary;
    // Labels are small text: the shade of the state's hue that reads as such.
    const QColor accentText = Theme::accentText();
    QTest::newRow("downloading") << S::downloading << "arrow.down.circle.fill" << accent
                                 << accentText;
    // The empty symbol stands for the spinner, which is drawn in the secondary colour while the
    // label keeps the accent's text shade.
    QTest::newRow("processing spins") << S::processing << "" << secondary << accentText;
    QTest::newRow("completed") << S::completed << "checkmark.circle.fill" << Theme::green()
                               << Theme::greenText();
    QTest::newRow("failed") << S::failed << "exclamationmark.triangle.fill" << Theme::red()
                            << Theme::redText();
    QTest::newRow("cancelled") << S::cancelled << "xmark.circle.fill" << secondary << secondary;
}

void QueueRowTest::iconAndColour() {
    QFETCH(DownloadState, state);
    QFETCH(QString, symbol);
    QFETCH(QColor, iconColour);
    QFETCH(QColor, labelColour);
    const StateIcon icon = stateIcon(state);
    QCOMPARE(icon.symbol, symbol);
    // Ties the two ways of telling a spinner together: isSpinner must be true exactly when the
    // table gives no symbol.
    QCOMPARE(icon.isSpinner(), symbol.isEmpty());
    QCOMPARE(icon.colour, iconColour);
    QCOMPARE(stateColor(state), labelColour);
    // Every symbol maps to an icon that exists, so no row shows an empty column.
    if (!symbol.isEmpty())
        QVERIFY(!Theme::pixmap(symbol, DownloadRowDelegate::iconSize).isNull());
}

// Sizes step by 1024. Plain bytes have no decimals, and from KiB on there is one, after a comma.
// The pair 1023 and 1024 pins the point where the unit changes.
void QueueRowTest::fileSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bytes") << qint64(512) << "512 B";
    QTest::newRow("one below a kibibyte") << qint64(1023) << "1023 B";
    QTest::newRow("a kibibyte") << qint64(1024) << "1,0 KiB";
    // The product is 12897484.8 and the cast drops the fraction, so the size is just under 12.3
    // MiB. It shows as 12,3 because the last decimal is rounded; cutting it would give 12,2.
    QTest::newRow("mebibytes, decimal comma") << qint64(12.3 * 1024 * 1024) << "12,3 MiB";
    // The qint64 comes first so that the whole product is worked out in 64 bits: 3221225472 does
    // not fit in a 32-bit int.
    QTest::newRow("gibibytes") << qint64(3) * 1024 * 1024 * 1024 << "3,0 GiB";
    // TiB is the last unit, so the number grows instead of the unit changing. It carries no
    // thousands separator.
    QTest::newRow("beyond the largest unit")
        << qint64(5000) * 1024 * 1024 * 1024 * 1024 << "5000,0 TiB";
}

void QueueRowTest::fileSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(rowDisplay::fileSize(bytes), expected);
}

// A null path and a size of -1 mean "leave the field unset" in this table. The line names the file
// only for a completed item with a path; in the other rows it is the link.
void QueueRowTest::linkLine_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expected");
    using S = DownloadState;
    const QString link = QStringLiteral("https://example.com/watch?v=abc");
    QTest::newRow("waiting shows the link") << S::waiting << QString() << qint64(-1) << link;
    // The folder is dropped, while the accent and the brackets of the name are kept. 2048 bytes
    // read as 2,0 KiB after the separating dot.
    QTest::newRow("completed shows the file's name and size")
        << S::completed << "/home/u/Descargas/Vídeo [abc].mp4" << qint64(2048)
        << "Vídeo [abc].mp4 · 2,0 KiB";
    QTest::newRow("completed, size unknown")
        << S::completed << "/d/clip.webm" << qint64(-1) << "clip.webm";
    QTest::newRow("completed without a file shows the link")
        << S::completed << QString() << qint64(-1) << link;
    // Path and size are both set here, and the state still decides: a file left by a cancelled
    // download is not presented as a result.
    QTest::newRow("cancelled with a partial file shows the link")
        << S::cancelled << "/d/clip.webm" << qint64(10) << link;
}

void QueueRowTest::linkLine() {
    QFETCH(DownloadState, state);
    QFETCH(QString, path);
    QFETCH(qint64, size);
    QFETCH(QString, expected);
    DownloadItem item = makeItem(state);
    // The test is for null, not for empty: a path column given as QString() leaves the item
    // without a path.
    if (!path.isNull())
        item.outputPath = path;
    // Zero counts as a known size; just the negative marker leaves the field unset.
    if (size >= 0)
        item.fileSize = size;
    QCOMPARE(rowDisplay::linkLine(item), expected);
}

// The expected texts fix the order in which a row is read: title, name of the state, then what
// that state has to add, parted by commas. A part with nothing to say must leave no stray comma
// behind.
void QueueRowTest::accessibleText_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("eta");
    QTest::addColumn<QString>("expected");
    using S = DownloadState;
    // A null string. In the error column it keeps errorMessage unset; for speed and time left it
    // is simply an empty text.
    const QString none;
    QTest::newRow("waiting reads the link") << S::waiting << 0.0 << none << none << none
                                            << "Vídeo, En espera, https://example.com/watch?v=abc";
    QTest::newRow("downloading reads the truncated percentage")
        << S::downloading << 0.999 << none << none << none << "Vídeo, Descargando, 99%";
    QTest::newRow("downloading reads speed and time left")
        << S::downloading << 0.425 << none << "2.10MiB/s"
        << "01:12"
        << "Vídeo, Descargando, 42%, 2,10 MiB/s, Faltan 01:12";
    // Same rule as in detailTexts: "NA" is dropped, and the text ends after the speed.
    QTest::newRow("an unknown time left is not read")
        << S::downloading << 0.425 << none << "2.10MiB/s"
        << "NA"
        << "Vídeo, Descargando, 42%, 2,10 MiB/s";
    // Speed and time left are stored but not read, so what is heard matches what the row shows
    // while processing.
    QTest::newRow("processing reads no speed") << S::processing << 1.0 << none << "2.10MiB/s"
                                               << "00:00"
                                               << "Vídeo, Procesando, 100%";
    QTest::newRow("NaN progress") << S::processing << std::nan("") << none << none << none
                                  << "Vídeo, Procesando, 0%";
    // The stored progress of 0.3 is not read out: on a failed row the message takes the place of
    // the percentage.
    QTest::newRow("failed reads the error")
        << S::failed << 0.3 << "Falló todo." << none << none << "Vídeo, Error, Falló todo.";
}

void QueueRowTest::accessibleText() {
    QFETCH(DownloadState, state);
    QFETCH(double, progress);
    QFETCH(QString, error);
    QFETCH(QString, speed);
    QFETCH(QString, eta);
    QFETCH(QString, expected);
    DownloadItem item = makeItem(state);
    item.title = QStringLiteral("Vídeo");
    item.progress = progress;
    item.speed = speed;
    item.eta = eta;
    if (!error.isNull())
        item.errorMessage = error;
    QCOMPARE(::accessibleText(item), expected);
}

// The value of a step is of no interest here, just whether it differs between two moments of a
// download.
void QueueRowTest::announcedStep_data() {
    QTest::addColumn<DownloadState>("fromState");
    QTest::addColumn<double>("from");
    QTest::addColumn<DownloadState>("toState");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("announced");
    using S = DownloadState;
    // Progress is 0.0 on both sides, so the change of state alone has to give a new step. The last
    // four rows work the same way.
    QTest::newRow("started") << S::waiting << 0.0 << S::downloading << 0.0 << true;
    // 0.21 and 0.29 both lie in the tenth that starts at 0.2, so nothing is announced; in the next
    // row 0.30 opens a new tenth and is.
    QTest::newRow("within a tenth") << S::downloading << 0.21 << S::downloading << 0.29 << false;
    QTest::newRow("a tenth further") << S::downloading << 0.29 << S::downloading << 0.30 << true;
    QTest::newRow("processing") << S::downloading << 1.0 << S::processing << 1.0 << true;
    QTest::newRow("completed") << S::processing << 1.0 << S::completed << 1.0 << true;
    QTest::newRow("failed") << S::downloading << 0.4 << S::failed << 0.4 << true;
    QTest::newRow("cancelled") << S::downloading << 0.4 << S::cancelled << 0.4 << true;
}

// A screen reader hears each change of state and every tenth of a download, not every line.
void QueueRowTest::announcedStep() {
    QFETCH(DownloadState, fromState);
    QFETCH(double, from);
    QFETCH(DownloadState, toState);
    QFETCH(double, to);
    QFETCH(bool, announced);
    DownloadItem before = makeItem(fromState);
    before.progress = from;
    DownloadItem after = makeItem(toState);
    after.progress = to;
    // The two items come from separate makeItem calls and have different ids. The row that expects
    // no announcement therefore also shows that the step does not depend on the id.
    QCOMPARE(::announcedStep(before) != ::announcedStep(after), announced);
}

void QueueRowTest::errorLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << "Falló." << 1 << false;
    // Empty text still gives one line, so the list is never empty here and callers can take its
    // first and last entry.
    QTest::newRow("empty") << "" << 1 << false;
    QTest::newRow("two lines by a line feed") << "Primera.\nSegunda." << 2 << false;
    QTest::newRow("long wraps and is cut at two") << longError << 2 << true;
    // There is no space to break at, so the word itself must be split to keep each line within the
    // width.
    QTest::newRow("one word longer than the width") << QString(400, u'x') << 2 << true;
}

void QueueRowTest::errorLines() {
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(bool, elided);
    const QFont font = Theme::captionFont();
    constexpr int width = 300;
    const QStringList result = ::errorLines(text, font, width);
    // QCOMPARE leaves the test when it fails. As each expected count is at least one, first() and
    // last() below have an entry to return.
    QCOMPARE(result.size(), lines);
    // U+2026 is the single ellipsis character. It must end the last line exactly when some text
    // was cut away.
    QCOMPARE(result.last().endsWith(QChar(0x2026)), elided);
    // Measured with the same font that was passed in; with another font the width check would
    // prove nothing. The check covers the ellipsis too, as it is part of the line.
    const QFontMetrics fm(font);
    for (const QString &line : result)
        QVERIFY2(fm.horizontalAdvance(line) <= width, qPrintable(line));
    // What is shown is the text itself, from its start.
    if (!text.isEmpty())
        QVERIFY(text.startsWith(result.first()));
}

void QueueRowTest::geometryKeepsPartsApart_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<int>("width");
    using S = DownloadState;
    // Three widths by six states make eighteen rows. The narrow 300 is where title, label and
    // button have the least room.
    for (int width : {852, 672, 300}) {
        for (S state :
             {S::waiting, S::downloading, S::processing, S::completed, S::failed, S::cancelled})
            QTest::addRow("%s at %d", qPrintable(downloadState::label(state)), width)
                << state << width;
    }
}

void QueueRowTest::geometryKeepsPartsApart() {
    QFETCH(DownloadState, state);
    QFETCH(int, width);
    DownloadRowDelegate row;
    DownloadItem item = makeItem(state);
    item.progress = 0.5;
    if (state == DownloadState::failed)
        item.errorMessage = longError;
    if (state == DownloadState::completed)
        item.outputPath = QStringLiteral("/tmp/video.mp4");
    for (bool last : {false, true}) {
        // The height comes from rowHeight and the parts from geometry. The checks below hold only
        // if the two work from the same measures, so a change to one has to be matched in the
        // other.
        const int height = row.rowHeight(item, width, last);
        // The row starts at y = 100, not 0, so a part placed without regard to the row's own
        // position falls outside the rectangle and is caught.
        const QRect rect(0, 100, width, height);
        const RowGeometry g = row.geometry(item, rect, last);
        QVERIFY(rect.contains(g.icon));
        // The row starts at x = 0, so the icon's right edge can be compared with the column width
        // directly.
        QVERIFY(g.icon.right() < DownloadRowDelegate::iconColumn);
        QVERIFY(!g.title.intersects(g.label));
        // QRect::right() is the last pixel inside, so "less than" allows the two to touch but not
        // to share a pixel. It also fixes the order: title on the left, label on the right.
        QVERIFY(g.title.right() < g.label.left());
        // A row has either a bar with its detail line or a body. The union treats the bar and its
        // detail as one block, so the checks below serve both kinds of row.
        const QRect part = g.bar.isNull() ? g.body : g.bar.united(g.detail);
        QVERIFY(!part.isNull());
        QVERIFY(part.top() > g.title.bottom());
        QVERIFY(rect.contains(part));
        // The button has a place exactly when hasRevealButton says so, which keeps the layout and
        // the decision function in agreement.
        QCOMPARE(g.reveal.isNull(), !hasRevealButton(item));
        if (!g.reveal.isNull()) {
            QVERIFY(rect.contains(g.reveal));
            QVERIFY(g.reveal.left() > g.label.right());
        }
        QCOMPARE(g.separator.isNull(), last);
        if (!last) {
            // The separator lies below the content yet still inside the row, so the height of a
            // row that is not the last must include it.
            QVERIFY(g.separator.top() > part.bottom());
            QVERIFY(rect.contains(g.separator));
        }
    }
}

void QueueRowTest::heightFollowsContent() {
    DownloadRowDelegate row;
    DownloadItem item = makeItem(DownloadState::failed);
    item.errorMessage = QStringLiteral("Falló.");
    // Measured as the last row, so the separator takes no part and the difference between the
    // heights comes from the text alone.
    const int oneLine = row.rowHeight(item, 852, true);
    item.errorMessage = longError;
    const int twoLines = row.rowHeight(item, 852, true);
    QVERIFY(twoLines > oneLine);
    // Two lines at most, however long the text.
    item.errorMessage = longError.repeated(10);
    QCOMPARE(row.rowHeight(item, 852, true), twoLines);
    // The separator below every row but the last takes room of its own.
    QCOMPARE(row.rowHeight(item, 852, false), twoLines + 2 * DownloadRowDelegate::separatorGap + 1);
    // Links are cut, never wrapped: a long one leaves the height alone.
    DownloadItem waiting = makeItem(DownloadState::waiting);
    // Measured at 852 with the short link, then compared at 300 with 500 more characters: neither
    // the width nor the length may change the height.
    const int linkRow = row.rowHeight(waiting, 852, true);
    waiting.url += QString(500, u'a');
    QCOMPARE(row.rowHeight(waiting, 300, true), linkRow);
}

// Fonts, pixmaps and metrics need an application object, which this macro creates before it runs
// the slots. Because the class with Q_OBJECT is defined in a .cpp, its moc output has to be
// included after it.
QTEST_MAIN(QueueRowTest)
#include "tst_queuerow.moc"
