// The window in a light and a dark palette: every visible text is at least 8 pt and keeps a
// readable contrast with what it is drawn on (4.5:1 under 14 pt, 3:1 above), the rows' state
// labels included; screenshots of the busy window in both go to the build folder.

#include "manager/queuemodel.h"
#include "ui/controls/disclosure.h"
#include "ui/controls/elidedlabel.h"
#include "ui/controls/tintedbadge.h"
#include "ui/form/downloadform.h"
#include "ui/header/header.h"
#include "ui/header/toolpill.h"
#include "ui/log/logpanel.h"
#include "ui/queue/downloadrowdelegate.h"
#include "ui/queue/queuelist.h"
#include "ui/theme/theme.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <map>

namespace {

constexpr int timeout = 20000;

// A dark desktop palette in the spirit of the common dark themes.
QPalette darkPalette() {
    // The window is lighter than the base, as is usual in dark themes, so cards and fields do not
    // share one colour.
    const QColor window(0x2a, 0x2e, 0x32), base(0x1b, 0x1e, 0x20), button(0x31, 0x36, 0x3b);
    const QColor text(0xfc, 0xfc, 0xfc), dimmed(0x72, 0x76, 0x7a), accent(0x35, 0x84, 0xe4);
    // The constructor takes window text, button, light, dark, mid, text, bright text, base and
    // window, in that order. The bevel shades are derived from the button: lighter(130) is 30%
    // brighter, darker(150) divides the brightness by 1.5.
    QPalette p(text, button, button.lighter(130), button.darker(150), button.darker(120), text,
               text, base, window);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Link, accent);
    // The constructor gives these roles the same text colour when disabled, so the disabled group
    // is dimmed separately afterwards.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    return p;
}

// Comes from the style in use, so it needs a running QApplication. busyWindow() checks that the
// theme does take it for light.
QPalette lightPalette() {
    return QApplication::style()->standardPalette();
}

// What a text is drawn on: a button's or picker's face, a tinted row, or the window or a card
// over it.
QColor groundOf(const QWidget *w, const QWidget *window) {
    const QPalette windowPalette = window->palette();
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    const auto *tool = qobject_cast<const QToolButton *>(w);
    // A check box draws its label on whatever lies around it, and an auto-raise tool button shows
    // no face at rest. Those two and the reveal button therefore fall through to the ground behind
    // them.
    const bool face =
        (button && !qobject_cast<const QCheckBox *>(w) && !(tool && tool->autoRaise()) &&
         w->objectName() != QLatin1String("revealButton")) ||
        qobject_cast<const QComboBox *>(w);
    if (face)
        return w->palette().color(QPalette::Button);
    const QColor card = Theme::cardGround(windowPalette);
    // Climbs from the widget itself up to the window, which is left out. The nearest named region
    // decides, so a label nested deep in the analysis result is still measured against its 8%
    // accent tint over the card.
    for (const QWidget *up = w; up && up != window; up = up->parentWidget()) {
        if (up->objectName() == QLatin1String("analysisResult"))
            return Theme::over(Theme::withAlpha(Theme::accent(windowPalette), 0.08), card);
        if (up->objectName() == QLatin1String("header"))
            return windowPalette.color(QPalette::Window);
    }
    // Reached only by a badge outside the header and the analysis result, as the climb above
    // returns first for those.
    if (qobject_cast<const TintedBadge *>(w))
        return Theme::over(Theme::withAlpha(Theme::green(windowPalette), 0.10), card);
    return card;
}

// A font set in pixels reports a point size of -1, so it is converted at 96 dpi: 12 px gives 12 *
// 72 / 96 = 9 pt.
qreal pointSize(const QFont &font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
}

// One measured text with its size and contrast. The contrast it must reach depends on its size,
// and a size equal to largeTextPointSize already counts as large.
struct Text {
    QString where;
    QString text;
    qreal points;
    double ratio;
    double least() const {
        return points >= Theme::largeTextPointSize ? Theme::largeTextContrast
                                                   : Theme::smallTextContrast;
    }
};

// The ink is laid over the ground before measuring, because contrast is defined for opaque colours
// and some text colours are translucent.
Text measured(const QString &where, const QString &text, const QFont &font, const QColor &ink,
              const QColor &ground) {
    return {where, text, pointSize(font), Theme::contrast(Theme::over(ink, ground), ground)};
}

// Every visible, enabled text of the window, and what the queue's rows paint for each state.
QList<Text> texts(QWidget *window) {
    QList<Text> found;
    // Covers descendants at every depth. isVisibleTo() asks whether a widget would show with the
    // window, so one scrolled out of sight is still measured here.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled())
            continue;
        QString text;
        // The default ink for labels, buttons and elided labels. Branches for controls that paint
        // with another colour replace it, and a widget no branch recognises leaves the text empty
        // and is passed over.
        QColor ink = w->palette().color(w->foregroundRole());
        if (auto *label = qobject_cast<QLabel *>(w)) {
            text = label->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            text = button->text();
        } else if (auto *elided = qobject_cast<ElidedLabel *>(w)) {
            text = elided->text();
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            text = combo->currentText();
            ink = w->palette().color(QPalette::ButtonText);
        } else if (auto *badge = qobject_cast<TintedBadge *>(w)) {
            text = badge->text();
            ink = badge->textColour();
        } else if (auto *pill = qobject_cast<ToolPill *>(w)) {
            text = pill->name();
            ink = Theme::text(pill->palette());
        } else if (auto *editor = qobject_cast<QPlainTextEdit *>(w)) {
            // Both paint no ground of their own: the log box and the editor's field under them
            // do.
            const bool log = w->objectName() == QLatin1String("logText");
            const QPalette under = w->parentWidget()->palette();
            const QColor card = Theme::cardGround(under);
            const QColor ground =
                log ? Theme::over(QColor(0, 0, 0, qRound(0.82 * 255)), card)
                    : Theme::over(Theme::withAlpha(under.color(QPalette::Base), 0.72), card);
            found.append(measured(w->objectName(), editor->toPlainText().left(40),
                                  editor->document()->defaultFont(),
                                  w->palette().color(QPalette::Text), ground));
            // The placeholder is measured whether or not the field is empty at the moment, so
            // filling in a link does not hide it from the check. The log box is left out.
            if (!log)
                found.append(measured(w->objectName() + QStringLiteral(" placeholder"),
                                      editor->placeholderText(), w->font(),
                                      w->palette().color(QPalette::PlaceholderText), ground));
            // The editor's entries have been added with their own ground, so the common path below
            // must not add it again.
            continue;
        }
        if (text.isEmpty())
            continue;
        const QString where = w->objectName().isEmpty()
                                  ? QString::fromLatin1(w->metaObject()->className())
                                  : w->objectName();
        found.append(measured(where, text, w->font(), ink, groundOf(w, window)));
    }
    // The rows: each state's label, the detail line, the link and the error, on the card.
    const QPalette palette = window->palette();
    // Rows are painted by a delegate and are not widgets, so the loop above cannot find them.
    // Sample texts are measured with fonts and colours from the theme, and all six states are
    // covered whatever the queue holds.
    const QColor card = Theme::cardGround(palette);
    using S = DownloadState;
    for (DownloadState state :
         {S::waiting, S::downloading, S::processing, S::completed, S::failed, S::cancelled})
        found.append(measured(QStringLiteral("row label"), downloadState::label(state),
                              Theme::captionFont(), stateColor(state, palette), card));
    found.append(measured(QStringLiteral("row title"), QStringLiteral("título"),
                          Theme::subheadlineFont(), Theme::text(palette), card));
    found.append(measured(QStringLiteral("row detail"), QStringLiteral("42%  2.10MiB/s"),
                          Theme::caption2Font(), Theme::secondaryText(palette), card));
    found.append(measured(QStringLiteral("row link"), QStringLiteral("http://…"),
                          Theme::captionFont(), Theme::secondaryText(palette), card));
    found.append(measured(QStringLiteral("row error"), QStringLiteral("yt-dlp finalizó…"),
                          Theme::captionFont(), Theme::redText(palette), card));
    return found;
}

// The table, printed for people to read, and what falls short of its target.
QString lowContrast(QWidget *window, const char *name) {
    // Collects the failures and leaves the verdict to the caller, so the whole table is printed
    // even when an early text falls short. An empty result means that all passed.
    QStringList bad;
    qInfo("%s: contrast of every text (target 4.5:1 under 14 pt, 3:1 from 14 pt)", name);
    for (const Text &t : texts(window)) {
        // Size is a condition of its own: a tiny text fails even at full contrast.
        const bool ok = t.ratio >= t.least() && t.points >= Theme::minimumPointSize;
        qInfo("  %-28s %5.1f pt %5.2f:1 (%.1f) %s  \"%s\"", qPrintable(t.where), t.points, t.ratio,
              t.least(), ok ? "ok  " : "LOW ", qPrintable(t.text.left(40)));
        if (!ok)
            bad.append(QStringLiteral("%1 \"%2\" %3 pt %4:1")
                           .arg(t.where, t.text.left(40))
                           .arg(t.points, 0, 'f', 1)
                           .arg(t.ratio, 0, 'f', 2));
    }
    return bad.join(QStringLiteral("; "));
}

// What a text's pixels measure in a shot of the window: the fill it is painted on (the commonest
// colour of the box) against its own colour (the pixel farthest in luminance from that fill).
struct Painted {
    QColor fill;
    QColor ink;
    // 21 is the highest contrast there is, black on white: (1 + 0.05) / (0 + 0.05). A box with no
    // pixels in the shot keeps it and so does not count as a failure.
    double ratio = 21;
};

Painted paintedIn(const QImage &shot, const QRect &box) {
    // Clipped to the shot, since reading a pixel outside the image is invalid. A box wholly
    // outside gives an empty map and the default result.
    const QRect pixels = box & shot.rect();
    std::map<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    if (counts.empty())
        return {};
    // Text covers less of its box than its background does, so the commonest colour is taken as
    // the fill. On a tie max_element keeps the first, which in this ordered map is the lowest
    // colour value.
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](auto a, auto b) { return a.second < b.second; });
    Painted painted;
    painted.fill = QColor(commonest->first);
    painted.ink = painted.fill;
    // 1 is the contrast of a colour with itself. A box of one single colour stays there and is
    // reported as too low, which catches text that blends into its ground completely.
    painted.ratio = 1;
    // Smoothed glyph edges lie between ink and fill, so the colour farthest from the fill comes
    // closest to the real ink. This holds only if the box contains nothing else that stands out,
    // which is why callers trim away frames.
    for (const auto &[rgb, count] : counts) {
        const double ratio = Theme::contrast(QColor(rgb), painted.fill);
        if (ratio > painted.ratio) {
            painted.ratio = ratio;
            painted.ink = QColor(rgb);
        }
    }
    return painted;
}

// Every painted text of the window, measured from its pixels: each visible text control and
// each row's title, state label, detail line and error or link. Returns what falls short.
QString lowPaintedContrast(QWidget *window, const char *name) {
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The shot is in device pixels and widget geometry in logical ones, so boxes are scaled. At a
    // ratio of 2, a box at (10, 20) of 100 by 30 becomes (20, 40) of 200 by 60.
    const qreal scale = shot.devicePixelRatio();
    const auto inShot = [&](const QWidget *w, const QRect &rect) {
        const QRect r(w->mapTo(window, rect.topLeft()), rect.size());
        return QRect(QPoint(qRound(r.left() * scale), qRound(r.top() * scale)),
                     QSize(qRound(r.width() * scale), qRound(r.height() * scale)));
    };
    QStringList bad;
    const auto check = [&](const QString &where, const QString &text, const QRect &box) {
        // A blank text paints no ink, so its box would measure 1:1 and be reported for nothing.
        if (text.trimmed().isEmpty() || box.isEmpty())
            return;
        const Painted p = paintedIn(shot, box);
        // The small-text target applies to every text here, whatever its size. That is stricter
        // than lowContrast(), which lets large text pass with less.
        const bool ok = p.ratio >= Theme::smallTextContrast;
        qInfo("  %-28s %5.2f:1 %s ink %s on %s \"%s\"", qPrintable(where), p.ratio,
              ok ? "ok  " : "LOW ", qPrintable(p.ink.name()), qPrintable(p.fill.name()),
              qPrintable(text.left(40)));
        if (!ok)
            bad.append(
                QStringLiteral("%1 \"%2\" %3:1").arg(where, text.left(40)).arg(p.ratio, 0, 'f', 2));
    };
    qInfo("%s: painted contrast of every text (target 4.5:1)", name);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Unlike in texts(), a widget with no visible region is skipped too: scrolled or covered
        // content has no pixels in the shot to measure.
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->visibleRegion().isEmpty())
            continue;
        QString text;
        // A label showing a picture counts as having no text, so its pixels are not judged as ink.
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->pixmap().isNull() ? label->text() : QString();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *elided = qobject_cast<ElidedLabel *>(w))
            text = elided->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            text = combo->currentText();
        else if (auto *badge = qobject_cast<TintedBadge *>(w))
            text = badge->text();
        else if (auto *pill = qobject_cast<ToolPill *>(w))
            text = pill->name();
        else if (auto *editor = qobject_cast<QPlainTextEdit *>(w))
            text = editor->toPlainText();
        const QString where = w->objectName().isEmpty()
                                  ? QString::fromLatin1(w->metaObject()->className())
                                  : w->objectName();
        // A framed control's edge is one colour wider than any shade of its face's gradient at
        // 2x; the text lies inside it.
        const bool framed = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w);
        // Trims 3 logical pixels from each side. Controls 12 or less in height are kept whole, as
        // trimming would leave too little: a height of 13 still leaves 7.
        const QRect face =
            framed && w->height() > 12 ? w->rect().adjusted(3, 3, -3, -3) : w->rect();
        check(where, text, inShot(w, face));
    }
    if (auto *list = window->findChild<QueueList *>()) {
        const QWidget *viewport = list->viewport();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const RowGeometry g = list->rowGeometry(row);
            // A row counts only if its whole title box is inside the viewport. Rows scrolled away
            // or cut off at the title would be measured on pixels that belong to something else.
            if (!viewport->rect().contains(g.title))
                continue;
            const QString title = QStringLiteral("row %1 ").arg(row);
            // The one-letter texts only get past the check for blank text and label the printed
            // line. What is measured is the box the row geometry gives.
            check(title + QStringLiteral("title"), QStringLiteral("t"), inShot(viewport, g.title));
            check(title + QStringLiteral("label"), QStringLiteral("l"), inShot(viewport, g.label));
            // A row shows its progress and detail line, or else its error or link.
            if (!g.bar.isNull())
                check(title + QStringLiteral("detail"), QStringLiteral("d"),
                      inShot(viewport, g.detail));
            else
                check(title + QStringLiteral("body"), QStringLiteral("b"),
                      inShot(viewport, g.body));
        }
    }
    return bad.join(QStringLiteral("; "));
}

} // namespace

// Each test sets the application palette, builds its own window and compares texts with their
// grounds. lowContrast() works from palettes and fonts, lowPaintedContrast() from the pixels of a
// shot, so the second also catches a control that paints something other than its palette says.
class PaletteTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void busyWindow_data();
    void busyWindow();
    void switchWhileOpen_data();
    void switchWhileOpen();
    void longQueue_data();
    void longQueue();
    void readableShade_data();
    void readableShade();
    void fontsAtLeastEightPoints();

private:
    // Fills every region: links, audio options, advanced options, an analysis result, a log and
    // a queue with a finished, a failed, a running and a waiting row.
    void fill(WindowFixture &f);
    // To be called before the checks that may return early, since fill() leaves a download that
    // does not end by itself.
    void stop(WindowFixture &f);
};

// The palette belongs to the application and outlives each window, so it is put back even after a
// test that failed.
void PaletteTest::cleanup() {
    QApplication::setPalette(lightPalette());
}

void PaletteTest::fill(WindowFixture &f) {
    // A single arg() call fills in both places marked %1. The "%|" in the progress line has no
    // digit after the percent sign, so arg() leaves it alone.
    const QString done = f.tp.path("downloads") + QStringLiteral("/Concierto.mp4");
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
    // Four links for three numbered sections. The third run reports its progress and then waits,
    // which keeps the fourth link queued and gives the list its waiting row.
    for (int i = 1; i <= 4; ++i)
        links.append(QStringLiteral("http://127.0.0.1:9/v/clip%1").arg(i));
    f.manager().enqueue(links.join(u'\n'), options);
    // The size is tested first because at(2) asserts on a shorter list. Progress is a fraction, so
    // the 42.5% in the scenario arrives as 0.425 and passes 0.4. By then the first two runs have
    // ended.
    QTRY_VERIFY_WITH_TIMEOUT(
        f.manager().items().size() == 4 && f.manager().items().at(2).progress > 0.4, timeout);

    DownloadForm *form = f.view->form();
    form->setUrlText(QStringLiteral("https://www.youtube.com/watch?v=abc123"));
    // The result is handed to the manager directly, so the analysis region fills without an
    // analysis being run.
    Access::setAnalysis(f.manager(),
                        MediaAnalysis{QStringLiteral("Concierto en vivo"), QStringLiteral("opus"),
                                      QStringLiteral("webm"), 131.5});
    auto *audio = f.find<QPushButton>(QStringLiteral("kindAudioButton"));
    QVERIFY(audio);
    audio->click();
    auto *format = f.find<QComboBox>(QStringLiteral("audioFormatPicker"));
    QVERIFY(format);
    format->setCurrentIndex(1);
    // Opens the section so that its controls become visible, since texts() passes over hidden
    // widgets.
    if (auto *advanced = f.find<Disclosure>(QStringLiteral("advancedSection")))
        advanced->setExpanded(true);
    if (auto *log = f.find<LogPanel>(QStringLiteral("logPanel")))
        log->setOpen(true);
    // Lets pending layout and paint events run, so the newly opened regions have their place
    // before anything is measured.
    QCoreApplication::processEvents();
}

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
    // Guards the test itself: if the theme misjudged the palette, the row named "dark" would be
    // measuring light colours.
    QCOMPARE(Theme::isDark(f.view->palette()), dark);
    fill(f);
    // Tall enough to bring more of the form, log and queue into view, which matters for the pixel
    // check as it measures only what is visible.
    f.view->resize(900, 1200);
    const QString name = QStringLiteral("palette-") + (dark ? "dark" : "light");
    f.shoot(name);
    const QString bad = lowContrast(f.view.get(), qPrintable(name));
    // What the screen shows, at this scale: the same texts measured from their pixels.
    const QString painted = lowPaintedContrast(f.view.get(), qPrintable(name));
    // Stopped before the verdicts, because a failing QVERIFY2 returns at once and would leave the
    // third download running.
    stop(f);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY2(painted.isEmpty(), qPrintable(painted));
}

void PaletteTest::switchWhileOpen_data() {
    QTest::addColumn<bool>("toDark");
    QTest::newRow("light to dark") << true;
    QTest::newRow("dark to light") << false;
}

void PaletteTest::switchWhileOpen() {
    QFETCH(bool, toDark);
    // The window is built and filled in the opposite palette first. Any colour worked out at that
    // point and not refreshed later then shows up as low contrast after the switch.
    QApplication::setPalette(toDark ? lightPalette() : darkPalette());
    WindowFixture f(Tools{true, false});
    f.open();
    fill(f);
    // The desktop changes its theme while the window is open.
    QApplication::setPalette(toDark ? darkPalette() : lightPalette());
    // Delivers the pending palette and repaint events, so the measurement sees the window after
    // the change.
    QCoreApplication::processEvents();
    f.view->resize(900, 1200);
    f.shoot(QStringLiteral("palette-switched-") + (toDark ? "dark" : "light"));
    const QString bad =
        lowContrast(f.view.get(), toDark ? "switched to dark" : "switched to light");
    stop(f);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
}

void PaletteTest::longQueue_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// A queue of 200 in either palette, at the default and the minimum size, for people to look at;
// its texts keep their contrast there too.
void PaletteTest::longQueue() {
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    WindowFixture f(Tools{true, false});
    // The run that starts reports progress and then waits, so the other 199 links stay queued and
    // the list keeps its full length while it is shot and measured.
    f.engine.setScenario(QStringLiteral("[download]\nout __PELORIN_TITLE__Documental largo\n"
                                        "out __PELORIN_PROGRESS__ 42.5%|2.10MiB/s|01:12\nwait\n"));
    f.open();
    QStringList links;
    for (int i = 1; i <= 200; ++i)
        links.append(QStringLiteral("http://127.0.0.1:9/v/clip%1").arg(i));
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f.tp.path("downloads"));
    f.manager().enqueue(links.join(u'\n'), options);
    // Waits for the first row's progress, so that the shots show a running row above the waiting
    // ones.
    QTRY_VERIFY_WITH_TIMEOUT(f.manager().items().at(0).progress > 0.4, timeout);
    f.shootBoth(QStringLiteral("queue-200-") + (dark ? "dark" : "light"));
    // The queue is left running: the fixture ends the engine with the window.
    const QString bad = lowContrast(f.view.get(), dark ? "200 dark" : "200 light");
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
}

// The blue 308cc6 on fafafa measures about 3.5:1. That is too little for the 4.5 of the first row,
// where it has to darken, and enough for the 3.0 of the large-text row, where the same colour must
// come back untouched.
void PaletteTest::readableShade_data() {
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<double>("ratio");
    QTest::newRow("accent on a light card")
        << QColor(0x30, 0x8c, 0xc6) << QColor(0xfa, 0xfa, 0xfa) << 4.5;
    QTest::newRow("green on a light card")
        << QColor(0x1e, 0x9e, 0x3e) << QColor(0xfa, 0xfa, 0xfa) << 4.5;
    QTest::newRow("red on a dark card")
        << QColor(0xff, 0x45, 0x3a) << QColor(0x3b, 0x3e, 0x42) << 4.5;
    QTest::newRow("accent on a dark card")
        << QColor(0x35, 0x84, 0xe4) << QColor(0x3b, 0x3e, 0x42) << 4.5;
    // Black at alpha 115 over fafafa mixes to a grey of about 137, some 3.4:1, so the translucent
    // colour as given does not reach the target.
    QTest::newRow("translucent text") << QColor(0, 0, 0, 115) << QColor(0xfa, 0xfa, 0xfa) << 4.5;
    QTest::newRow("large text needs less")
        << QColor(0x30, 0x8c, 0xc6) << QColor(0xfa, 0xfa, 0xfa) << 3.0;
    QTest::newRow("already readable") << QColor(Qt::black) << QColor(Qt::white) << 4.5;
}

// A shade reaches the ratio and keeps the hue; a colour already readable is left as it is.
void PaletteTest::readableShade() {
    QFETCH(QColor, ink);
    QFETCH(QColor, ground);
    QFETCH(double, ratio);
    const QColor shade = Theme::readable(ink, {ground}, ratio);
    // Laid over the ground before measuring, as the shade may still be translucent.
    QVERIFY(Theme::contrast(Theme::over(shade, ground), ground) >= ratio);
    const QColor flat = Theme::over(ink, ground);
    // Readability is judged on the flattened colour, but an ink that passes must come back exactly
    // as given, alpha included. Hue is compared only when there is some saturation, since a grey
    // has none, and 2 degrees are allowed for rounding to 8-bit channels.
    if (Theme::contrast(flat, ground) >= ratio)
        QCOMPARE(shade, ink);
    else if (flat.hsvSaturation() > 0)
        QVERIFY(qAbs(shade.hslHue() - flat.hslHue()) <= 2);
}

void PaletteTest::fontsAtLeastEightPoints() {
    // A desktop font of 9 pt is close to the minimum, so styles that are derived a few sizes
    // smaller would fall below 8 pt if nothing held them up. The lambda changes a copy and sets
    // that as the application font.
    QApplication::setFont([] {
        QFont small = QApplication::font();
        small.setPointSizeF(9);
        return small;
    }());
    for (const QFont &font : {Theme::captionFont(), Theme::caption2Font(), Theme::subheadlineFont(),
                              Theme::calloutFont()})
        QVERIFY2(pointSize(font) >= Theme::minimumPointSize, qPrintable(font.toString()));
    // With a font given in pixels the point size reads -1, so a size derived by plain subtraction
    // would make no sense. The smallest style is the one most likely to miss the minimum, so it is
    // the one checked.
    QFont pixels = QApplication::font();
    pixels.setPixelSize(12);
    QApplication::setFont(pixels);
    QVERIFY(pointSize(Theme::caption2Font()) >= Theme::minimumPointSize);
    QApplication::setFont(QFont());
}

PELORIN_WINDOW_TEST_MAIN(PaletteTest)
#include "tst_palette.moc"
