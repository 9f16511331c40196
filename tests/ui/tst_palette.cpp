// The window in a light and a dark palette: every visible text keeps a readable contrast with what
// it is drawn on, and screenshots of the busy window in both go to the build folder.

#include "manager/queuemodel.h"
#include "ui/disclosure.h"
#include "ui/downloadform.h"
#include "ui/elidedlabel.h"
#include "ui/logpanel.h"
#include "ui/theme.h"
#include "ui/tintedbadge.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <cmath>

namespace {

// Milliseconds, the upper limit for each wait on the queue; a wait ends as soon as its condition
// holds.
constexpr int timeout = 20000;

// A dark desktop palette in the spirit of the common dark themes.
QPalette darkPalette() {
    const QColor window(0x2a, 0x2e, 0x32), base(0x1b, 0x1e, 0x20), button(0x31, 0x36, 0x3b);
    const QColor text(0xfc, 0xfc, 0xfc), dimmed(0x72, 0x76, 0x7a), accent(0x35, 0x84, 0xe4);
    // The colours go by position: window text, button, light, dark, mid, text, bright text, base,
    // window. The roles this constructor does not take are set one by one below.
    QPalette p(text, button, button.lighter(130), button.darker(150), button.darker(120), text,
               text, base, window);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Link, accent);
    // Only the Disabled group is dimmed; without the group argument setColor would dim enabled
    // text as well.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    return p;
}

QPalette lightPalette() {
    // Asks the style rather than QApplication::palette(), which returns whatever a test has set
    // last.
    return QApplication::style()->standardPalette();
}

// Relative luminance as WCAG defines it: each channel is made linear before weighting. The weights
// add up to 1, so black gives 0 and white 1.
double luminance(const QColor &c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Mixes each channel by the alpha of `top` and returns an opaque colour: white at alpha 0.5 over
// black gives 0.5 a channel. The alpha of `below` is ignored, so it has to be opaque.
QColor over(const QColor &top, const QColor &below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What a text is drawn on: a button's face, or the window under the translucent card.
QColor groundOf(const QWidget *w, const QPalette &windowPalette) {
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    const auto *tool = qobject_cast<const QToolButton *>(w);
    // A check box and an auto-raised tool button are buttons by class, but their text is measured
    // against the card, not against a button face.
    const bool face = button && !qobject_cast<const QCheckBox *>(w) && !(tool && tool->autoRaise());
    if (face)
        return w->palette().color(QPalette::Button);
    return over(Theme::materialFill(windowPalette), windowPalette.color(QPalette::Window));
}

// One measured text: `where` is the widget's object name, or its class name if it has none, and
// `ratio` its contrast with the ground.
struct Text {
    QString where;
    QString text;
    double ratio;
};

// Every visible, enabled text of the window that is drawn with its widget's palette.
QList<Text> texts(QWidget *window) {
    QList<Text> found;
    // The ground under the card comes from the window's palette, while each ink below comes from
    // the widget's own, so a widget left with old colours shows up as low contrast.
    const QPalette windowPalette = window->palette();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Disabled text is left out because palettes dim it on purpose. Text in a closed section
        // is not visible and is skipped too, which is why fill() opens the sections.
        if (!w->isVisibleTo(window) || !w->isEnabled())
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *elided = qobject_cast<ElidedLabel *>(w))
            text = elided->text();
        if (text.isEmpty())
            continue;
        // The log box paints its own dark ground, and so do the tinted result and badge rows.
        if (w->objectName() == QLatin1String("logText"))
            continue;
        // The role is the widget's own choice, so a label set to a weaker role is measured in the
        // ink it uses.
        const QColor ink = w->palette().color(w->foregroundRole());
        const QColor ground = groundOf(w, windowPalette);
        const QString where = w->objectName().isEmpty()
                                  ? QString::fromLatin1(w->metaObject()->className())
                                  : w->objectName();
        // The ink may be translucent, so it is mixed with the ground first; contrast() itself
        // disregards alpha.
        found.append({where, text, contrast(over(ink, ground), ground)});
    }
    return found;
}

// Gathers every text below `least` into one string, so a single run reports them all; empty means
// that all passed. A ratio equal to `least` passes.
QString lowContrast(QWidget *window, double least) {
    QStringList bad;
    for (const Text &t : texts(window))
        if (t.ratio < least)
            bad.append(QStringLiteral("%1 \"%2\" %3:1")
                           .arg(t.where, t.text.left(40))
                           .arg(t.ratio, 0, 'f', 2));
    return bad.join(QStringLiteral("; "));
}

} // namespace

class PaletteTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void busyWindow_data();
    void busyWindow();
    void switchWhileOpen_data();
    void switchWhileOpen();

private:
    // Fills every region: links, audio options, advanced options, an analysis result, a log and
    // a queue with a finished, a failed, a running and a waiting row.
    void fill(WindowFixture &f);
    void stop(WindowFixture &f);
};

// QtTest calls this after each data row, failed ones included, so a dark palette does not carry
// over into the next row.
void PaletteTest::cleanup() {
    QApplication::setPalette(lightPalette());
}

void PaletteTest::fill(WindowFixture &f) {
    const QString done = f.tp.path("downloads") + QStringLiteral("/Concierto.mp4");
    // Each section scripts one download by its number. The first writes a file and succeeds, the
    // second fails, and the third reports progress and then waits, which keeps it running and the
    // fourth link queued behind it. Both %1 marks take the path of the finished file.
    QVERIFY(f.engine.setScenario(QStringLiteral("[download #1]\n"
                                                "out __PELORIN_TITLE__Concierto en vivo\n"
                                                "write %1 x\n"
                                                "out __PELORIN_FILE__%1\n"
                                                "exit 0\n"
                                                "[download #2]\n"
                                                "out __PELORIN_TITLE__Entrevista sin permiso\n"
                                                "err ERROR: HTTP Error 404: Not Found\n"
                                                "exit 1\n"
                                                "[download #3]\n"
                                                "out __PELORIN_TITLE__Documental largo\n"
                                                "out __PELORIN_PROGRESS__ 42.5%|2.10MiB/s|01:12\n"
                                                "wait\n")
                                     .arg(done)));
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f.tp.path("downloads"));
    QStringList links;
    for (int i = 1; i <= 4; ++i)
        links.append(QStringLiteral("http://127.0.0.1:9/v/clip%1").arg(i));
    f.manager().enqueue(links.join(u'\n'), options);
    // The third row passes 0.4 only once its scripted 42.5% has arrived, so the queue is in its
    // mixed state before anything is measured.
    QTRY_VERIFY_WITH_TIMEOUT(
        f.manager().items().size() == 4 && f.manager().items().at(2).progress > 0.4, timeout);

    DownloadForm *form = f.view->form();
    form->setUrlText(QStringLiteral("https://www.youtube.com/watch?v=abc123"));
    // The result is handed to the manager directly, so no analysis of the link above has to run.
    Access::setAnalysis(f.manager(),
                        MediaAnalysis{QStringLiteral("Concierto en vivo"), QStringLiteral("opus"),
                                      QStringLiteral("webm"), 131.5});
    auto *audio = f.find<QPushButton>(QStringLiteral("kindAudioButton"));
    QVERIFY(audio);
    // Clicked before the format picker is used, as that picker belongs to the audio options.
    audio->click();
    auto *format = f.find<QComboBox>(QStringLiteral("audioFormatPicker"));
    QVERIFY(format);
    format->setCurrentIndex(1);
    if (auto *advanced = f.find<Disclosure>(QStringLiteral("advancedSection")))
        advanced->setExpanded(true);
    if (auto *log = f.find<LogPanel>(QStringLiteral("logPanel")))
        log->setOpen(true);
    // Lets pending layout and paint work from the changes above run before the caller measures.
    QCoreApplication::processEvents();
}

// The third download waits in its script and would not end by itself, so it is cancelled and the
// manager given time to go idle.
void PaletteTest::stop(WindowFixture &f) {
    f.manager().cancelCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), timeout);
}

void PaletteTest::busyWindow_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void PaletteTest::busyWindow() {
    QFETCH(bool, dark);
    // The desktop's palette is in place before the program starts.
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    WindowFixture f(Tools{true, false});
    f.open();
    // Makes sure the palette reached the view; otherwise the dark row could measure light colours
    // and pass.
    QCOMPARE(Theme::isDark(f.view->palette()), dark);
    fill(f);
    f.view->resize(900, 1200);
    const QString name = QStringLiteral("palette-") + (dark ? "dark" : "light");
    f.shoot(name);
    // The result is only stored here and checked after stop(), because a failing QVERIFY2 returns
    // at once and would skip the cancelling.
    const QString bad = lowContrast(f.view.get(), 3.0);
    stop(f);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
}

void PaletteTest::switchWhileOpen_data() {
    QTest::addColumn<bool>("toDark");
    QTest::newRow("light to dark") << true;
    QTest::newRow("dark to light") << false;
}

void PaletteTest::switchWhileOpen() {
    QFETCH(bool, toDark);
    // Starts from the opposite palette, so that the later call is a real change.
    QApplication::setPalette(toDark ? lightPalette() : darkPalette());
    WindowFixture f(Tools{true, false});
    f.open();
    // Filled under the first palette on purpose: a widget that keeps a colour from when it was
    // made will then hold the wrong one after the switch.
    fill(f);
    // The desktop changes its theme while the window is open.
    QApplication::setPalette(toDark ? darkPalette() : lightPalette());
    // Gives updates queued by the palette change a chance to run before the screenshot and the
    // measurement.
    QCoreApplication::processEvents();
    f.view->resize(900, 1200);
    f.shoot(QStringLiteral("palette-switched-") + (toDark ? "dark" : "light"));
    // Light ink left over from the dark palette would be measured on a light ground here and fall
    // far below 3.
    const QString bad = lowContrast(f.view.get(), 3.0);
    stop(f);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
}

PELORIN_WINDOW_TEST_MAIN(PaletteTest)
#include "tst_palette.moc"
