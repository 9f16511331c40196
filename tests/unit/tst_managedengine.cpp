/*
 * Checks the rules around the managed engine: which text counts as its version, what a version
 * query leads to, how the engine is named and where its files go. The parts build on each other:
 * versionText() trims the output and accepts only text in the engine's version form, and
 * versionReply() adds the exit state and the previous version to settle the new version and the
 * message. Everything is passed in as plain values, so no engine is started and no clock is read.
 */
#include "manager/managedengine.h"

#include <QDateTime>
#include <QTest>

namespace {

// The alerts below are compared word for word. The date in these two must stay equal to v1 and
// out1 in reply_data(), or its rows fail.
const QString sameAlert = QStringLiteral("El motor ya está actualizado (2024.01.01).");
const QString newAlert = QStringLiteral("Motor actualizado correctamente a 2024.01.01.");
const QString unknownAlert =
    QStringLiteral("La actualización terminó, pero no pude comprobar la nueva versión.");

} // namespace

class ManagedEngineTest : public QObject {
    Q_OBJECT
private slots:
    void isEngineVersion_data();
    void isEngineVersion();
    void versionText_data();
    void versionText();
    void reply_data();
    void reply();
    void displayName_data();
    void displayName();
    void managedPaths();
    void asidePath_data();
    void asidePath();
};

void ManagedEngineTest::isEngineVersion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("version");
    QTest::newRow("release") << "2026.10.26" << true;
    QTest::newRow("nightly with its build") << "2026.10.26.232628" << true;
    // "2026.10.26." has 11 characters, so 64 - 11 = 53 sevens bring the text to exactly 64, the
    // longest accepted. The next row has 54 and reaches 65.
    QTest::newRow("build number at the limit")
        << QStringLiteral("2026.10.26.") + QString(64 - 11, u'7') << true;
    QTest::newRow("one character over the limit")
        << QStringLiteral("2026.10.26.") + QString(65 - 11, u'7') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("year only") << "2026" << false;
    // Month and day need two digits each, so 2026.1.26 is refused rather than read as January.
    QTest::newRow("month not padded") << "2026.1.26" << false;
    QTest::newRow("empty build") << "2026.10.26." << false;
    QTest::newRow("letters in the build") << "2026.10.26.dev0" << false;
    QTest::newRow("leading space") << " 2026.10.26" << false;
    // A pattern that ends in "$" would let this through, since "$" also matches before a final
    // line feed. The check must cover the whole text; trimming is left to versionText().
    QTest::newRow("line feed after") << "2026.10.26\n" << false;
    QTest::newRow("two versions") << "2026.10.26 2026.10.27" << false;
    // These are Arabic-Indic digits, which Unicode-aware tests such as QChar::isDigit() accept.
    // The form allows ASCII digits only.
    QTest::newRow("other digits") << "٢٠٢٦.١٠.٢٦" << false;
    QTest::newRow("semantic version") << "1.0" << false;
}

void ManagedEngineTest::isEngineVersion() {
    QFETCH(QString, text);
    QFETCH(bool, version);
    QCOMPARE(::isEngineVersion(text), version);
}

void ManagedEngineTest::versionText_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::newRow("line feed trimmed")
        << QByteArray("2024.01.01\n") << std::optional<QString>("2024.01.01");
    // White space is removed from both ends, whatever its mix, before the form is checked.
    QTest::newRow("spaces, tabs and CR trimmed")
        << QByteArray(" \t2024.01.01\r\n\n") << std::optional<QString>("2024.01.01");
    QTest::newRow("build number kept")
        << QByteArray("2024.01.01.232628\n") << std::optional<QString>("2024.01.01.232628");
    // The version is not searched for inside longer output. After trimming, the whole text has to
    // be one version.
    QTest::newRow("words after the date: no version")
        << QByteArray("2024.01.01 nightly\n") << std::optional<QString>();
    QTest::newRow("two lines: no version")
        << QByteArray("2024.01.01\n2024.01.02\n") << std::optional<QString>();
    QTest::newRow("not the engine's form") << QByteArray("versión\n") << std::optional<QString>();
    // The 10 characters repeated 100,000 times make a million. They begin like a version, but must
    // be refused as a whole.
    QTest::newRow("a flood of one version")
        << QByteArray("2024.01.01").repeated(100000) << std::optional<QString>();
    QTest::newRow("empty") << QByteArray() << std::optional<QString>();
    QTest::newRow("white space only") << QByteArray(" \n\r\n") << std::optional<QString>();
    // 0xff cannot occur in UTF-8. QString::fromUtf8() puts a replacement character in its place,
    // and that breaks the version form.
    QTest::newRow("invalid byte") << QByteArray("2024\xff.01\n") << std::optional<QString>();
    // 0xc3 opens a two-byte sequence that never finishes. What decoding leaves of it is not white
    // space, so trimming does not hide it and the good date before it is refused too.
    QTest::newRow("sequence cut at the end")
        << QByteArray("2024.01.01 \xc3") << std::optional<QString>();
    QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << std::optional<QString>();
}

void ManagedEngineTest::versionText() {
    QFETCH(QByteArray, output);
    QFETCH(std::optional<QString>, version);
    QCOMPARE(::versionText(QString::fromUtf8(output)), version);
}

void ManagedEngineTest::reply_data() {
    QTest::addColumn<bool>("exitedNormally");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<std::optional<QString>>("previous");
    QTest::addColumn<bool>("showResult");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<std::optional<QString>>("alert");
    const std::optional<QString> none;
    // v1 serves both as the version before and as the one expected after. out1 is the same version
    // as the engine prints it, with a line feed.
    const std::optional<QString> v1("2024.01.01");
    const QByteArray out1("2024.01.01\n");

    QTest::newRow("same version, shown")
        << true << 0 << out1 << v1 << true << v1 << std::optional<QString>(sameAlert);
    QTest::newRow("new version, shown") << true << 0 << out1 << std::optional<QString>("2023.12.30")
                                        << true << v1 << std::optional<QString>(newAlert);
    // With no earlier version there is nothing to be equal to, so the user is told of an update.
    QTest::newRow("none before, shown")
        << true << 0 << out1 << none << true << v1 << std::optional<QString>(newAlert);
    // An empty string is a value but equals no real version. It must lead to the same message as
    // having none.
    QTest::newRow("empty before is not the same, shown")
        << true << 0 << out1 << std::optional<QString>("") << true << v1
        << std::optional<QString>(newAlert);
    // Silence affects only the alert. The version is still returned, so the caller learns it
    // either way.
    QTest::newRow("same version, silent") << true << 0 << out1 << v1 << false << v1 << none;
    QTest::newRow("new version, silent") << true << 0 << out1 << none << false << v1 << none;
    // An exit code of 0 is not enough: without a readable version the reply has none, and the
    // earlier v1 is not put in its place.
    QTest::newRow("empty output, shown")
        << true << 0 << QByteArray() << v1 << true << none << std::optional<QString>(unknownAlert);
    QTest::newRow("empty output, silent")
        << true << 0 << QByteArray() << v1 << false << none << none;
    QTest::newRow("not UTF-8, shown") << true << 0 << QByteArray("\xfe\xff") << v1 << true << none
                                      << std::optional<QString>(unknownAlert);
    // A failed run voids its output. 2024.01.01 is printed correctly, but with exit code 1 it is
    // not taken as the version.
    QTest::newRow("non-zero exit with a version printed, shown")
        << true << 1 << out1 << none << true << none << std::optional<QString>(unknownAlert);
    QTest::newRow("non-zero exit, silent") << true << 2 << out1 << none << false << none << none;
    // Covers a process that did not end by itself. The printed version is dropped as in the row
    // for a non-zero exit.
    QTest::newRow("killed, shown")
        << false << 9 << out1 << none << true << none << std::optional<QString>(unknownAlert);
}

void ManagedEngineTest::reply() {
    QFETCH(bool, exitedNormally);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(std::optional<QString>, previous);
    QFETCH(bool, showResult);
    QFETCH(std::optional<QString>, version);
    QFETCH(std::optional<QString>, alert);
    // The output is decoded here, before the call, so broken bytes arrive as replacement
    // characters and end in the message for an unknown version.
    const VersionReply reply =
        versionReply(exitedNormally, exitCode, QString::fromUtf8(output), previous, showResult);
    QCOMPARE(reply.version, version);
    QCOMPARE(reply.alert, alert);
}

void ManagedEngineTest::displayName_data() {
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("absent") << std::optional<QString>() << "yt-dlp interno";
    // Treated like an absent version. Otherwise the name would be yt-dlp with a bare space after
    // it.
    QTest::newRow("empty") << std::optional<QString>("") << "yt-dlp interno";
    QTest::newRow("fallback version")
        << std::optional<QString>("2026.08.19") << "yt-dlp 2026.08.19";
    QTest::newRow("reported version")
        << std::optional<QString>("2024.01.01.232") << "yt-dlp 2024.01.01.232";
}

void ManagedEngineTest::displayName() {
    QFETCH(std::optional<QString>, version);
    QFETCH(QString, name);
    QCOMPARE(engineDisplayName(version), name);
}

void ManagedEngineTest::managedPaths() {
    QCOMPARE(managedEngineFolder("/home/ana/.local/share"),
             QString("/home/ana/.local/share/Pelorin/Engine"));
    // This base folder ends in a slash and the one above does not. Both must be joined with
    // exactly one.
    QCOMPARE(managedEnginePath("/home/ana/.local/share/"),
             QString("/home/ana/.local/share/Pelorin/Engine/yt-dlp_macos"));
    // A null input gives no path at all, instead of one made from the file name alone.
    QCOMPARE(engineResourcePath(QString()), std::optional<QString>());
}

void ManagedEngineTest::asidePath_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("aside");
    const QDateTime utc(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The first attempt carries no number, so the usual name is just the date and time down to the
    // second.
    QTest::newRow("first attempt: dated") << utc << 1 << "/d/yt-dlp_macos.aside-20260304-050607";
    // The number is the attempt itself, -3 for the third. It keeps names apart when several
    // attempts fall within the same second.
    QTest::newRow("later attempts numbered")
        << utc << 3 << "/d/yt-dlp_macos.aside-20260304-050607-3";
    // 07:06:07 at 7200 seconds ahead of UTC is 05:06:07 in UTC, so the name equals that of the
    // first row. Local time would make names depend on the zone and repeat when clocks go back.
    QTest::newRow("dated in UTC") << QDateTime(QDate(2026, 3, 4), QTime(7, 6, 7), Qt::OffsetFromUTC,
                                               7200)
                                  << 1 << "/d/yt-dlp_macos.aside-20260304-050607";
}

void ManagedEngineTest::asidePath() {
    QFETCH(QDateTime, when);
    QFETCH(int, attempt);
    QFETCH(QString, aside);
    // The time is an argument, so the expected names can be written out in full.
    QCOMPARE(::asidePath(QStringLiteral("/d/yt-dlp_macos"), when, attempt), aside);
}

QTEST_GUILESS_MAIN(ManagedEngineTest)
#include "tst_managedengine.moc"
