// What differs by desktop: the cookie browsers offered, the browsers the failure texts advise,
// and the reveal action's name; and the failure texts built with that advice.

#include "manager/analysis.h"
#include "manager/completion.h"
#include "platform/desktopconventions.h"

#include <QTest>

using Browsers = QList<BrowserCookies>;

// The advice is checked from both ends: against the browsers on offer and inside the finished
// texts, so neither can change alone.
class DesktopConventionsTest : public QObject {
    Q_OBJECT
private slots:
    void conventions_data();
    void conventions();
    void adviceNamesOfferedBrowsers_data();
    void adviceNamesOfferedBrowsers();
    void failureTexts_data();
    void failureTexts();
};

void DesktopConventionsTest::conventions_data() {
    QTest::addColumn<DesktopSystem>("system");
    QTest::addColumn<Browsers>("cookies");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("reveal");
    using B = BrowserCookies;
    // The lists are compared in order, as they are shown. Linux has the same order with Safari
    // taken out.
    QTest::newRow("macOS: every browser, Finder")
        << DesktopSystem::macOS
        << Browsers{B::none, B::safari, B::chrome, B::firefox, B::brave, B::edge}
        << "Safari o Chrome"
        << "Mostrar en Finder";
    QTest::newRow("Linux: no Safari, the folder")
        << DesktopSystem::freedesktop << Browsers{B::none, B::chrome, B::firefox, B::brave, B::edge}
        << "Firefox o Chrome"
        << "Mostrar en la carpeta";
}

void DesktopConventionsTest::conventions() {
    QFETCH(DesktopSystem, system);
    QFETCH(Browsers, cookies);
    QFETCH(QString, advice);
    QFETCH(QString, reveal);
    const DesktopConventions c = DesktopConventions::of(system);
    QCOMPARE(c.cookieChoices, cookies);
    QCOMPARE(c.browserAdvice, advice);
    QCOMPARE(c.revealAction, reveal);
}

void DesktopConventionsTest::adviceNamesOfferedBrowsers_data() {
    QTest::addColumn<DesktopSystem>("system");
    QTest::newRow("macOS") << DesktopSystem::macOS;
    QTest::newRow("Linux") << DesktopSystem::freedesktop;
}

// The advice never names a browser the picker does not offer, and the offer keeps the order of
// the whole vocabulary.
void DesktopConventionsTest::adviceNamesOfferedBrowsers() {
    QFETCH(DesktopSystem, system);
    const DesktopConventions c = DesktopConventions::of(system);
    // Splitting relies on the phrase being two names joined by the Spanish "o": "Safari o Chrome"
    // gives Safari and Chrome. Another wording needs a change here too.
    const QStringList named = c.browserAdvice.split(QStringLiteral(" o "));
    QCOMPARE(named.size(), 2);
    for (const QString &name : named) {
        // Turns the name back into a value by its display text, so the advice must spell a browser
        // just as the picker does. An unknown spelling gives an empty optional, and the check
        // stops before reading it.
        const std::optional<BrowserCookies> browser = fromDisplayText<BrowserCookies>(name);
        QVERIFY2(browser && c.cookieChoices.contains(*browser), qPrintable(name));
    }
    // The choice of no browser must come first.
    QCOMPARE(c.cookieChoices.value(0), BrowserCookies::none);
    // Starts below the first index, so that a browser at index 0 passes.
    int last = -1;
    const auto all = allCases<BrowserCookies>();
    for (BrowserCookies b : c.cookieChoices) {
        const int at = int(std::find(all.begin(), all.end(), b) - all.begin());
        // Strictly greater, so a browser listed twice fails as well as one out of order: indexes
        // 0, 2, 2 stop at the third.
        QVERIFY(at > last);
        last = at;
    }
}

// Whole sentences are written out, so a change in the advice or in the text around it shows up.
void DesktopConventionsTest::failureTexts_data() {
    QTest::addColumn<DesktopSystem>("system");
    QTest::addColumn<QString>("forbidden");
    QTest::addColumn<QString>("session");
    QTest::newRow("macOS")
        << DesktopSystem::macOS
        << "YouTube rechazó la descarga (403). Probá seleccionar las cookies de Safari o Chrome en "
           "Opciones avanzadas."
        << "YouTube necesita una sesión. Elegí Safari o Chrome en Opciones avanzadas y volvé a "
           "analizar.";
    QTest::newRow("Linux")
        << DesktopSystem::freedesktop
        << "YouTube rechazó la descarga (403). Probá seleccionar las cookies de Firefox o Chrome "
           "en Opciones avanzadas."
        << "YouTube necesita una sesión. Elegí Firefox o Chrome en Opciones avanzadas y volvé a "
           "analizar.";
}

void DesktopConventionsTest::failureTexts() {
    QFETCH(DesktopSystem, system);
    QFETCH(QString, forbidden);
    QFETCH(QString, session);
    const QString advice = DesktopConventions::of(system).browserAdvice;
    // Compared as optionals: a missing message then fails the comparison instead of being read.
    QCOMPARE(completion::errorMessage(JobOutcome::failedForbidden, 1, advice),
             std::optional(forbidden));
    // This text ignores the advice, so it is the same on both systems.
    QCOMPARE(
        completion::errorMessage(JobOutcome::failedExitCode, 1, advice),
        std::optional(QStringLiteral("yt-dlp finalizó con código 1. Revisá el detalle técnico.")));
    // The analysis finds the sign-in demand in the engine's error output. The sample has a
    // typographic apostrophe, which the match has to cope with.
    const analysis::Outcome signIn = analysis::outcome(
        QStringLiteral("ERROR: Sign in to confirm you’re not a bot\n"), 1, advice);
    QCOMPARE(signIn.error, std::optional(session));
}

QTEST_GUILESS_MAIN(DesktopConventionsTest)
#include "tst_desktopconventions.moc"
