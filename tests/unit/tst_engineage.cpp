// The engine's age: its version read as a release date, when it is too old for YouTube, and
// what the pill and a failed YouTube download say then.

#include "manager/engineage.h"

#include <QTest>

namespace {

// Lets the tables use plain QString columns for optional values. A null QString becomes nullopt,
// while an empty but non-null one stays a value.
std::optional<QString> opt(const QString &text) {
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// A fixed day passed to the age functions, so the expected counts do not move with the clock.
const QDate today(2026, 12, 19);

} // namespace

class EngineAgeTest : public QObject {
    Q_OBJECT
private slots:
    void age_data();
    void age();
    void advice();
    void youTubeLink_data();
    void youTubeLink();
    void note_data();
    void note();
};

void EngineAgeTest::age_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("dated");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("stale");

    QTest::newRow("released today") << "2026.12.19" << true << 0 << false;
    // 11 days to the end of October, 30 in November and 19 in December make 60, the last age that
    // is still accepted.
    QTest::newRow("sixty days is not yet too old") << "2026.10.20" << true << 60 << false;
    QTest::newRow("sixty-one days is") << "2026.10.19" << true << 61 << true;
    // Only the first three parts form the date, so the result equals the row above.
    QTest::newRow("a nightly's build number is ignored")
        << "2026.10.19.233127" << true << 61 << true;
    // Three years to 2026.03.04 are 1096 days, with one leap day, and 290 more reach today.
    QTest::newRow("Debian 12's engine") << "2023.03.04" << true << 1386 << true;
    // A later date still counts as dated. The age is negative, 12 days left in December plus 1,
    // and is never stale.
    QTest::newRow("from the future") << "2027.01.01" << true << -13 << false;
    // Month 13 makes no valid date, so there is no age at all. The 0 in the undated rows is a
    // filler that age() does not compare.
    QTest::newRow("not a date") << "2026.13.01" << false << 0 << false;
    QTest::newRow("not a version") << "interno" << false << 0 << false;
    QTest::newRow("no version") << QString() << false << 0 << false;
}

void EngineAgeTest::age() {
    QFETCH(QString, version);
    QFETCH(bool, dated);
    QFETCH(int, days);
    QFETCH(bool, stale);
    const std::optional<qint64> age = engineAgeDays(opt(version), today);
    QCOMPARE(age.has_value(), dated);
    // Undated rows have nothing to dereference. A wrong has_value() has already ended the test at
    // the check above.
    if (age)
        QCOMPARE(*age, qint64(days));
    QCOMPARE(isEngineStale(opt(version), today), stale);
    // Advice must exist exactly when the engine is stale, so the two functions cannot drift apart.
    QCOMPARE(staleEngineAdvice(opt(version), today).has_value(), stale);
}

void EngineAgeTest::advice() {
    QCOMPARE(staleEngineAdvice(QStringLiteral("2026.10.19"), today),
             QStringLiteral("Este motor salió hace 61 días y YouTube cambia seguido: presioná "
                            "«Actualizar» para traer el actual."));
    // Without a date there is no today to count from.
    QCOMPARE(staleEngineAdvice(QStringLiteral("2023.03.04"), QDate()), std::nullopt);
}

void EngineAgeTest::youTubeLink_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("youTube");
    QTest::newRow("watch page") << "https://www.youtube.com/watch?v=abc" << true;
    QTest::newRow("mobile") << "https://m.youtube.com/watch?v=abc" << true;
    // Scheme and host are matched without regard to case, and no subdomain is required.
    QTest::newRow("bare domain, upper case") << "HTTPS://YouTube.com/shorts/abc" << true;
    QTest::newRow("short link") << "https://youtu.be/abc" << true;
    QTest::newRow("no-cookie embed") << "https://www.youtube-nocookie.com/embed/abc" << true;
    // Ending in the right letters is not enough: the domain must be the whole host or follow a
    // dot.
    QTest::newRow("a look-alike") << "https://notyoutube.com/watch?v=abc" << false;
    QTest::newRow("another site") << "https://vimeo.com/1" << false;
    QTest::newRow("the domain in the path") << "http://127.0.0.1:9/youtube.com" << false;
}

void EngineAgeTest::youTubeLink() {
    QFETCH(QString, url);
    QFETCH(bool, youTube);
    QCOMPARE(isYouTubeLink(url), youTube);
}

void EngineAgeTest::note_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");

    // Used both as input and as the start of the expected text, which proves that the note is
    // appended and the message kept whole.
    const QString failed =
        QStringLiteral("yt-dlp finalizó con código 1. Revisá el detalle técnico.");
    const QString youTube = QStringLiteral("https://www.youtube.com/watch?v=abc");
    QTest::newRow("YouTube with a stale engine")
        << failed << youTube << "2026.10.19"
        << failed + " El motor salió hace 61 días: presioná «Actualizar» y volvé a intentar.";
    // 18 days old, so the message comes back unchanged.
    QTest::newRow("YouTube with a current engine") << failed << youTube << "2026.12.01" << failed;
    // The engine is 1386 days old, yet nothing is added: the note needs both a stale engine and a
    // YouTube link.
    QTest::newRow("another site with a stale engine") << failed << "https://vimeo.com/1"
                                                      << "2023.03.04" << failed;
    // The link and the age would both call for the note, but it never stands in for a missing
    // message.
    QTest::newRow("no message stays none") << QString() << youTube << "2023.03.04" << QString();
}

void EngineAgeTest::note() {
    QFETCH(QString, message);
    QFETCH(QString, url);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    QCOMPARE(withEngineAgeNote(opt(message), url, opt(version), today), opt(expected));
}

QTEST_GUILESS_MAIN(EngineAgeTest)
#include "tst_engineage.moc"
