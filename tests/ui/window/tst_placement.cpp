// The window and form as the user left them: the form's choices come back in a new window over
// the same settings, the window's size and place come back, a place off every screen is brought
// back, and the first size fits the screen's available area.

#include "ui/controls/segmentedcontrol.h"
#include "ui/form/downloadform.h"
#include "ui/window/windowplacement.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

// Checks the placement arithmetic and the restoring of a window in two ways. The table tests call
// the static functions of WindowPlacement with plain rectangles, so they need no particular screen
// and their numbers hold anywhere. The last three tests open a real window through WindowFixture,
// change it, destroy it and open a second one from the same fixture. That fixture has to outlive
// both windows, since what the first one left is carried over through it. Each table test reads
// its columns by name, so the names and types in a data function must match those fetched.
class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void defaultSize_data();
    void defaultSize();
    void defaultPosition_data();
    void defaultPosition();
    void broughtBack_data();
    void broughtBack();
    void keptInside_data();
    void keptInside();
    void choicesSurviveANewWindow();
    void geometryComesBack();
    void geometryOffEveryScreenComesBack();
};

// Where the area is the limit, the expected size is the area less 16 across and 48 down, raised to
// the 760×650 minimum where it falls below. In the 1280×690 row, 690 − 48 = 642 is under 650, so
// the height becomes 650 while the width stays at the preferred 900.
void TestPlacement::defaultSize_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("expected");
    const QSize preferred = ContentView::preferredSize;
    QTest::newRow("large screen: the preferred size") << QRect(0, 0, 1920, 1050) << preferred;
    // 1920×1080 at 150 %: 1280×720 less a 30 px panel.
    QTest::newRow("1080 lines at 1.5: shorter, down to the minimum height")
        << QRect(0, 30, 1280, 690) << QSize(900, 650);
    // Each side is limited on its own: 880 − 16 = 864 across, while 1000 − 48 = 952 leaves the
    // preferred height of 760 alone.
    QTest::newRow("narrow: narrower") << QRect(0, 0, 880, 1000) << QSize(864, 760);
    QTest::newRow("1366×768 at 1: the height fits") << QRect(0, 0, 1366, 740) << QSize(900, 692);
    // Both sides fall short, 683 − 16 = 667 and 384 − 48 = 336, and the minimum wins even though
    // the window is then larger than the area.
    QTest::newRow("smaller than the minimum: the minimum")
        << QRect(0, 0, 683, 384) << QSize(760, 650);
    // A null rectangle stands for no screen. It has to be told apart from a tiny area, which would
    // give the minimum instead.
    QTest::newRow("no screen known: the preferred size") << QRect() << preferred;
}

void TestPlacement::defaultSize() {
    QFETCH(QRect, available);
    QFETCH(QSize, expected);
    QCOMPARE(WindowPlacement::defaultSize(ContentView::preferredSize, QSize(760, 650), available),
             expected);
}

// The size passed in is without the allowance of 16 by 48, which is added before centring. The
// result is the top left of that larger frame, in the same coordinates as the area.
void TestPlacement::defaultPosition_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    // The frame (the window and its allowance) centred in the area below a panel.
    QTest::newRow("1366×768 at 1, a panel on top")
        << QSize(900, 693) << QRect(0, 27, 1366, 741) << QPoint(225, 27);
    QTest::newRow("1080 lines at 2, a panel on top")
        << QSize(900, 460) << QRect(0, 32, 960, 508) << QPoint(22, 32);
    // The frame is 916×808, so x is (1920 − 916) / 2 = 502 and y is (1050 − 808) / 2 = 121.
    QTest::newRow("large screen: in the middle")
        << QSize(900, 760) << QRect(0, 0, 1920, 1050) << QPoint(502, 121);
    // Centring 776 in 700 would give a start left of the area, so the position stops at the area's
    // own corner and the title bar stays reachable.
    QTest::newRow("a minimum larger than the area: from its top left")
        << QSize(760, 420) << QRect(100, 50, 700, 400) << QPoint(100, 50);
}

void TestPlacement::defaultPosition() {
    QFETCH(QSize, size);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(WindowPlacement::defaultPosition(size, available), expected);
}

// The frames are judged against two screens side by side, 1920×1080 and, to its right, 1280×1024.
// A frame that is let go is centred on the first.
void TestPlacement::broughtBack_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");
    const QRect home(0, 0, 1920, 1080);
    QTest::newRow("on the screen: kept") << QRect(100, 100, 900, 760) << QRect(100, 100, 900, 760);
    QTest::newRow("on the second screen: kept")
        << QRect(2000, 100, 900, 760) << QRect(2000, 100, 900, 760);
    // The part left on the first screen is 120×80, and a strip 24 high reaches the second, which
    // is enough to keep the place as it was.
    QTest::newRow("mostly off but graspable: kept")
        << QRect(1800, 1000, 900, 760) << QRect(1800, 1000, 900, 760);
    QTest::newRow("on a screen that is gone: centred")
        << QRect(5000, 100, 900, 760) << QRect(510, 160, 900, 760);
    // Only −890 + 900 = 10 pixels remain on the screen. The centred place is (1920 − 900) / 2 =
    // 510 and (1080 − 760) / 2 = 160.
    QTest::newRow("a sliver left: centred")
        << QRect(-890, 100, 900, 760) << QRect(510, 160, 900, 760);
    // No allowance is taken off here: a frame too large in both directions becomes exactly the
    // screen.
    QTest::newRow("off and larger than the screen: as large as fits")
        << QRect(-5000, -5000, 3000, 2000) << home;
}

void TestPlacement::broughtBack() {
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QCOMPARE(WindowPlacement::broughtBack(frame, screens, screens.first()), expected);
}

// A frame already within the area comes back untouched, even when it fills it to the edge. Once
// one has to be moved or shrunk, the 16 by 48 allowance is kept free as well.
void TestPlacement::keptInside_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");
    // 1920×1080 at 1.5 less a panel of 32 on top.
    QTest::newRow("inside: kept") << QRect(100, 100, 900, 500) << QRect(100, 100, 900, 500);
    QTest::newRow("filling the area: kept") << QRect(0, 32, 1280, 688) << QRect(0, 32, 1280, 688);
    // Both sides are too large, so the size becomes 1280 − 16 = 1264 by 688 − 48 = 640.
    QTest::newRow("left at 1.25, now larger than the screen: as large as fits, at its top left")
        << QRect(0, 63, 1536, 813) << QRect(0, 32, 1264, 640);
    // The area ends at 32 + 688 = 720, so y becomes 720 − 500 − 48 = 172. The x of 300 already
    // fits and is kept.
    QTest::newRow("pushed below the bottom: moved up")
        << QRect(300, 400, 900, 500) << QRect(300, 172, 900, 500);
    // Likewise across: 1280 − 900 − 16 = 364, with y unchanged.
    QTest::newRow("over the right edge: moved left")
        << QRect(1000, 100, 900, 500) << QRect(364, 100, 900, 500);
}

void TestPlacement::keptInside() {
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    QCOMPARE(WindowPlacement::keptInside(frame, QRect(0, 32, 1280, 688)), expected);
}

void TestPlacement::choicesSurviveANewWindow() {
    WindowFixture f;
    f.open();
    f.find<QPushButton>("kindAudioButton")->click();
    auto *format = f.find<QComboBox>("audioFormatPicker");
    format->setCurrentIndex(format->findText(displayText(AudioFormat::opus)));
    auto *bitrate = f.find<QComboBox>("audioQualityPicker");
    bitrate->setCurrentIndex(bitrate->findText(displayText(AudioQuality::kbps96)));
    // Set while audio is chosen, when this picker is hidden: the video quality has to be
    // remembered even though the current kind does not show it.
    auto *quality = f.find<QComboBox>("qualityPicker");
    quality->setCurrentIndex(quality->findText(displayText(VideoQuality::p720)));
    // The advanced options are made when first opened.
    f.find<QAbstractButton>("advancedToggle")->click();
    f.find<QCheckBox>("metadataCheck")->setChecked(false);
    f.find<QCheckBox>("sponsorCheck")->setChecked(true);
    auto *cookies = f.find<QComboBox>("cookiesPicker");
    cookies->setCurrentIndex(cookies->findText(displayText(BrowserCookies::firefox)));
    // Taken before the window goes, for the two options this test never touches. They are compared
    // with what the first window held, not with a fixed value.
    const DownloadOptions chosen = f.view->form()->options();
    f.view.reset();

    // A new window over the same settings file: the fields and the record are as left.
    f.open();
    // Read before the advanced options are opened in this window, so the saved values must reach
    // the record without their controls existing yet.
    const DownloadOptions back = f.view->form()->options();
    QCOMPARE(back.kind, DownloadKind::audio);
    QCOMPARE(back.audioFormat, AudioFormat::opus);
    QCOMPARE(back.audioQuality, AudioQuality::kbps96);
    QCOMPARE(back.quality, VideoQuality::p720);
    QCOMPARE(back.embedMetadata, false);
    QCOMPARE(back.removeSponsors, true);
    QCOMPARE(back.browserCookies, BrowserCookies::firefox);
    QCOMPARE(back.embedThumbnail, chosen.embedThumbnail);
    QCOMPARE(back.downloadSubtitles, chosen.downloadSubtitles);
    QVERIFY(f.find<QPushButton>("kindAudioButton")->isChecked());
    QCOMPARE(f.find<QComboBox>("audioFormatPicker")->currentText(), displayText(AudioFormat::opus));
    QCOMPARE(f.find<QComboBox>("audioQualityPicker")->currentText(),
             displayText(AudioQuality::kbps96));
    QCOMPARE(f.find<QComboBox>("qualityPicker")->currentText(), displayText(VideoQuality::p720));
    f.find<QAbstractButton>("advancedToggle")->click();
    QVERIFY(!f.find<QCheckBox>("metadataCheck")->isChecked());
    QVERIFY(f.find<QCheckBox>("sponsorCheck")->isChecked());
    QCOMPARE(f.find<QComboBox>("cookiesPicker")->currentText(),
             displayText(BrowserCookies::firefox));
    QVERIFY(f.find("audioFormatPicker")->isVisible());
    QVERIFY(!f.find("qualityPicker")->isVisible());
}

void TestPlacement::geometryComesBack() {
    WindowFixture f;
    ContentView *view = f.open();
    QCOMPARE(view->size(), ContentView::preferredSize);
    view->setGeometry(QRect(QPoint(140, 120), QSize(1010, 820)));
    QTRY_COMPARE(view->size(), QSize(1010, 820));
    // Read back only once the size has settled, so the comparison is with the geometry the window
    // really had.
    const QRect left = view->geometry();
    // Closed once the engine's start-up query is stopped.
    view->close();
    // Closing may finish later than the call, so the window is destroyed only after it has really
    // hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 20000);
    f.view.reset();

    view = f.open();
    QCOMPARE(view->geometry(), left);
}

void TestPlacement::geometryOffEveryScreenComesBack() {
    WindowFixture f;
    ContentView *view = f.open();
    view->setGeometry(QRect(QPoint(-20000, -20000), QSize(1000, 800)));
    QTRY_COMPARE(view->size(), QSize(1000, 800));
    // Closed once the engine's start-up query is stopped.
    view->close();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 20000);
    f.view.reset();

    view = f.open();
    // Only an overlap with the available area is asked for, not an exact place, as that depends on
    // the screen the test runs on. The size must still come back unchanged.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(available.intersects(view->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2").arg(view->x()).arg(view->y())));
    QCOMPARE(view->size(), QSize(1000, 800));
}

PELORIN_WINDOW_TEST_MAIN(TestPlacement)
#include "tst_placement.moc"
