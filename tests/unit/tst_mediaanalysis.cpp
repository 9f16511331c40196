/*
 * Checks how a MediaAnalysis turns a raw codec text into a display name, and how it joins codec,
 * bitrate and container into one description. Each test is a pair of slots: the one ending in
 * _data fills a table, and Qt Test runs its partner once for each row, with columns fetched by
 * name. Rows share no state, since each run builds its own MediaAnalysis.
 */
#include "models/mediaanalysis.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Keeps the other three fields fixed, so the codec alone can decide the result.
MediaAnalysis withCodec(const QString &codec) {
    return MediaAnalysis{QStringLiteral("Tema"), codec, QStringLiteral("webm"), 128.0};
}

} // namespace

class MediaAnalysisTest : public QObject {
    Q_OBJECT
private slots:
    void codecName_data();
    void codecName();
    void sourceDescription_data();
    void sourceDescription();
};

void MediaAnalysisTest::codecName_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("name");

    QTest::newRow("opus") << "opus"
                          << "Opus";
    QTest::newRow("opus in capitals") << "OPUS"
                                      << "Opus";
    QTest::newRow("mp4a with profile") << "mp4a.40.2"
                                       << "AAC";
    QTest::newRow("aac") << "aac"
                         << "AAC";
    QTest::newRow("mp3") << "mp3"
                         << "MP3";
    // Both names occur in this text, so the row fixes which one is looked for first.
    QTest::newRow("opus wins over aac") << "aac+opus"
                                        << "Opus";
    QTest::newRow("NA means none given") << "NA"
                                         << "Audio";
    QTest::newRow("lower-case na is a codec text") << "na"
                                                   << "na";
    QTest::newRow("unknown kept in its case") << "Vorbis"
                                              << "Vorbis";
    QTest::newRow("empty kept empty") << ""
                                      << "";
}

void MediaAnalysisTest::codecName() {
    QFETCH(QString, codec);
    QFETCH(QString, name);
    QCOMPARE(withCodec(codec).codecName(), name);
}

void MediaAnalysisTest::sourceDescription_data() {
    using Bitrate = std::optional<double>;
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("container");
    // QFETCH compares the column's type with the variable's, so this alias must name the same type
    // as the one in the test itself.
    QTest::addColumn<Bitrate>("bitrate");
    QTest::addColumn<QString>("description");

    QTest::newRow("half rounds up")
        << "opus"
        << "webm" << Bitrate(129.5) << "Opus \u00B7 \u2248 130 kbps \u00B7 WEBM";
    QTest::newRow("below half rounds down")
        << "mp4a.40.2"
        << "m4a" << Bitrate(129.478) << "AAC · ≈ 129 kbps · M4A";
    QTest::newRow("whole number") << "mp3"
                                  << "mp3" << Bitrate(96.0) << "MP3 · ≈ 96 kbps · MP3";
    // Rounding by adding 0.5 and taking the floor would give -2 here; the expected -3 needs
    // rounding away from zero.
    QTest::newRow("negative half away from zero")
        << "opus"
        << "webm" << Bitrate(-2.5) << "Opus · ≈ -3 kbps · WEBM";
    QTest::newRow("absent bitrate") << "NA"
                                    << "mp4" << Bitrate() << "Audio · bitrate variable · MP4";
    // An empty container leaves its separator in place, so the text ends in a space.
    QTest::newRow("missing extension") << "opus"
                                       << "" << Bitrate(160.0) << "Opus · ≈ 160 kbps · ";
    QTest::newRow("not a number") << "opus"
                                  << "webm" << Bitrate(std::numeric_limits<double>::quiet_NaN())
                                  << "Opus · bitrate variable · WEBM";
    QTest::newRow("infinite") << "opus"
                              << "webm" << Bitrate(std::numeric_limits<double>::infinity())
                              << "Opus · bitrate variable · WEBM";
    QTest::newRow("negative infinite")
        << "opus"
        << "webm" << Bitrate(-std::numeric_limits<double>::infinity())
        << "Opus · bitrate variable · WEBM";
    QTest::newRow("beyond 64 bits") << "opus"
                                    << "webm" << Bitrate(1e300) << "Opus · bitrate variable · WEBM";
    // 2^63 is one more than the largest signed 64-bit integer, yet a double holds it exactly. A
    // bound check that lets the limit itself through would overflow on this value.
    QTest::newRow("exactly 2^63") << "opus"
                                  << "webm" << Bitrate(std::ldexp(1.0, 63))
                                  << "Opus · bitrate variable · WEBM";
    // 2^62 is a power of two, so the double is exact and every digit can be compared.
    QTest::newRow("large but fits")
        << "opus"
        << "webm" << Bitrate(std::ldexp(1.0, 62)) << "Opus · ≈ 4611686018427387904 kbps · WEBM";
}

void MediaAnalysisTest::sourceDescription() {
    using Bitrate = std::optional<double>;
    QFETCH(QString, codec);
    QFETCH(QString, container);
    QFETCH(Bitrate, bitrate);
    QFETCH(QString, description);
    // The title appears in no expected text, so a description that included it would fail.
    const MediaAnalysis analysis{QStringLiteral("Tema"), codec, container, bitrate};
    QCOMPARE(analysis.sourceDescription(), description);
}

QTEST_GUILESS_MAIN(MediaAnalysisTest)
#include "tst_mediaanalysis.moc"
