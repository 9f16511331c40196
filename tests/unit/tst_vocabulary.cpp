/*
 * Checks the fixed vocabularies of the download options and the labels of the download states,
 * each as a table of literal expectations. An option value has up to three separate spellings: the
 * text shown to the user, the argument given to the engine and the key that is stored, and a
 * change to one must not leak into another. Most tests come in pairs, where a _data slot fills
 * rows and the slot of the same base name runs once for each row. The key tests go through shared
 * templates instead, which walk allCases so that a newly added case without an expected key is
 * noticed.
 */
#include "models/downloadstate.h"
#include "models/vocabulary.h"

#include <QSet>
#include <QTest>

// QTest finds the private slots through the meta-object and pairs them by name, so a test and its
// _data slot must be renamed together. A fetched column must also match the name and type given to
// addColumn.
class VocabularyTest : public QObject {
    Q_OBJECT
private slots:
    void videoQuality_data();
    void videoQuality();
    void audioFormat_data();
    void audioFormat();
    void audioQuality_data();
    void audioQuality();
    void browserCookies_data();
    void browserCookies();
    void caseOrder();
    void fromDisplayText();
    void keys_data();
    void keys();
    void keysDistinct();
    void unknownKeys();
    void stateLabels_data();
    void stateLabels();
};

void VocabularyTest::videoQuality_data() {
    QTest::addColumn<VideoQuality>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("height"); // 0: no cap
    QTest::newRow("best") << VideoQuality::best << "Mejor disponible" << 0;
    QTest::newRow("p2160") << VideoQuality::p2160 << "4K (2160p)" << 2160;
    QTest::newRow("p1440") << VideoQuality::p1440 << "1440p" << 1440;
    QTest::newRow("p1080") << VideoQuality::p1080 << "1080p" << 1080;
    QTest::newRow("p720") << VideoQuality::p720 << "720p" << 720;
    QTest::newRow("p480") << VideoQuality::p480 << "480p" << 480;
    QTest::newRow("p360") << VideoQuality::p360 << "360p" << 360;
}

// The text and the height are checked independently, since the text is not always the height plus
// "p": p2160 shows "4K (2160p)" but must still give 2160.
void VocabularyTest::videoQuality() {
    QFETCH(VideoQuality, value);
    QFETCH(QString, text);
    QFETCH(int, height);
    QCOMPARE(displayText(value), text);
    // The table's 0 stands for an empty optional, so best must return nullopt and not a height of
    // 0, while p1080 must return an optional holding 1080.
    QCOMPARE(engineOption::height(value), height ? std::optional<int>(height) : std::nullopt);
}

// The original row is the one where text and argument differ in more than letter case: it shows
// "Original" but passes "best", and it alone must satisfy isOriginal.
void VocabularyTest::audioFormat_data() {
    QTest::addColumn<AudioFormat>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("original");
    QTest::newRow("original") << AudioFormat::original << "Original"
                              << "best" << true;
    QTest::newRow("mp3") << AudioFormat::mp3 << "MP3"
                         << "mp3" << false;
    QTest::newRow("m4a") << AudioFormat::m4a << "M4A"
                         << "m4a" << false;
    QTest::newRow("opus") << AudioFormat::opus << "Opus"
                          << "opus" << false;
}

void VocabularyTest::audioFormat() {
    QFETCH(AudioFormat, value);
    QFETCH(QString, text);
    QFETCH(QString, argument);
    QFETCH(bool, original);
    QCOMPARE(displayText(value), text);
    QCOMPARE(engineOption::argument(value), argument);
    QCOMPARE(isOriginal(value), original);
}

// Arguments here use a capital K, as in "320K", while the stored key for the same case is "320k".
// The best case passes "0" rather than a bitrate.
void VocabularyTest::audioQuality_data() {
    QTest::addColumn<AudioQuality>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argument");
    QTest::newRow("best") << AudioQuality::best << "Máxima (VBR)"
                          << "0";
    QTest::newRow("kbps320") << AudioQuality::kbps320 << "320 kbps"
                             << "320K";
    QTest::newRow("kbps256") << AudioQuality::kbps256 << "256 kbps"
                             << "256K";
    QTest::newRow("kbps192") << AudioQuality::kbps192 << "192 kbps"
                             << "192K";
    QTest::newRow("kbps128") << AudioQuality::kbps128 << "128 kbps"
                             << "128K";
    QTest::newRow("kbps96") << AudioQuality::kbps96 << "96 kbps"
                            << "96K";
}

void VocabularyTest::audioQuality() {
    QFETCH(AudioQuality, value);
    QFETCH(QString, text);
    QFETCH(QString, argument);
    QCOMPARE(displayText(value), text);
    QCOMPARE(engineOption::argument(value), argument);
}

void VocabularyTest::browserCookies_data() {
    QTest::addColumn<BrowserCookies>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argument"); // empty: none
    QTest::newRow("none") << BrowserCookies::none << "No usar cookies"
                          << "";
    QTest::newRow("safari") << BrowserCookies::safari << "Safari"
                            << "safari";
    QTest::newRow("chrome") << BrowserCookies::chrome << "Chrome"
                            << "chrome";
    QTest::newRow("firefox") << BrowserCookies::firefox << "Firefox"
                             << "firefox";
    QTest::newRow("brave") << BrowserCookies::brave << "Brave"
                           << "brave";
    QTest::newRow("edge") << BrowserCookies::edge << "Edge"
                          << "edge";
}

void VocabularyTest::browserCookies() {
    QFETCH(BrowserCookies, value);
    QFETCH(QString, text);
    QFETCH(QString, argument);
    QCOMPARE(displayText(value), text);
    // An empty table cell becomes nullopt, so none must yield no argument at all; an optional
    // holding an empty string would fail. For safari the expected value is an optional holding
    // "safari".
    QCOMPARE(engineOption::argument(value),
             argument.isEmpty() ? std::nullopt : std::optional<QString>(argument));
}

// Pins both the content and the sequence of allCases for each option type, so reordering, adding
// or dropping a case fails here even when every single text is still right.
void VocabularyTest::caseOrder() {
    // The generic lambda is instantiated for each case list, which lets overload resolution pick
    // the displayText for that element type.
    auto texts = [](auto cases) {
        QStringList list;
        for (auto value : cases)
            list << displayText(value);
        return list;
    };
    QCOMPARE(texts(allCases<DownloadKind>()), QStringList({"Video", "Audio"}));
    QCOMPARE(
        texts(allCases<VideoQuality>()),
        QStringList({"Mejor disponible", "4K (2160p)", "1440p", "1080p", "720p", "480p", "360p"}));
    QCOMPARE(texts(allCases<AudioFormat>()), QStringList({"Original", "MP3", "M4A", "Opus"}));
    QCOMPARE(texts(allCases<AudioQuality>()), QStringList({"Máxima (VBR)", "320 kbps", "256 kbps",
                                                           "192 kbps", "128 kbps", "96 kbps"}));
    QCOMPARE(texts(allCases<BrowserCookies>()),
             QStringList({"No usar cookies", "Safari", "Chrome", "Firefox", "Brave", "Edge"}));
}

// The lookup must match the whole text exactly: "video" fails on case, "Edge " on its trailing
// space, and an empty string matches no case.
void VocabularyTest::fromDisplayText() {
    // The leading :: is required, because inside this class the unqualified name finds the test
    // slot and hides the free function template.
    QCOMPARE(::fromDisplayText<DownloadKind>("Video"), DownloadKind::video);
    QCOMPARE(::fromDisplayText<DownloadKind>("video"), std::nullopt);
    QCOMPARE(::fromDisplayText<VideoQuality>("4K (2160p)"), VideoQuality::p2160);
    QCOMPARE(::fromDisplayText<AudioQuality>("Máxima (VBR)"), AudioQuality::best);
    QCOMPARE(::fromDisplayText<BrowserCookies>("Edge "), std::nullopt);
    QCOMPARE(::fromDisplayText<AudioFormat>(""), std::nullopt);
}

namespace {

// One row a case of vocabulary E, in the order of allCases; `keys` is what must be stored for
// each, written out so that renaming a key (which would orphan stored choices) fails here.
template <typename E> void addKeyRows(const char *vocabulary, const QStringList &keys) {
    const auto cases = allCases<E>();
    // On a mismatch QCOMPARE returns from this helper, so the loop below never indexes past the
    // end of keys.
    QCOMPARE(qsizetype(cases.size()), keys.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const E value = cases[i];
        const QString stored = key(value);
        // The vocabulary prefix keeps row names apart, since "best" is a key in both quality and
        // bitrate. The round trip is evaluated here and carried as a bool, because one column
        // cannot hold a different enum type for each vocabulary.
        QTest::addRow("%s %s", vocabulary, qPrintable(keys.at(qsizetype(i))))
            << stored << keys.at(qsizetype(i)) << (fromKey<E>(stored) == value);
    }
}

// Duplicates collapse in the set, so the result is below the number of cases as soon as two share
// a key.
template <typename E> qsizetype distinctKeys() {
    QSet<QString> keys;
    for (E value : allCases<E>())
        keys.insert(key(value));
    return keys.size();
}

} // namespace

// Keys need to be unique only within their own type. They follow neither the enumerator nor the
// shown text: p2160 is stored as "2160p".
void VocabularyTest::keys_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("roundTrips");
    addKeyRows<DownloadKind>("kind", {"video", "audio"});
    addKeyRows<VideoQuality>("quality",
                             {"best", "2160p", "1440p", "1080p", "720p", "480p", "360p"});
    addKeyRows<AudioFormat>("format", {"original", "mp3", "m4a", "opus"});
    addKeyRows<AudioQuality>("bitrate", {"best", "320k", "256k", "192k", "128k", "96k"});
    addKeyRows<BrowserCookies>("cookies", {"none", "safari", "chrome", "firefox", "brave", "edge"});
}

void VocabularyTest::keys() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(bool, roundTrips);
    QCOMPARE(stored, expected);
    QVERIFY(roundTrips);
    // Admits only 0x21 to 0x7e, which is printable ASCII without the space. Accented display text
    // such as "Máxima (VBR)" would fail on both the accent and the space.
    for (QChar c : stored)
        QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7f, qPrintable(stored));
}

void VocabularyTest::keysDistinct() {
    // A key shared by two cases would read back as the first of them.
    QCOMPARE(distinctKeys<DownloadKind>(), qsizetype(allCases<DownloadKind>().size()));
    QCOMPARE(distinctKeys<VideoQuality>(), qsizetype(allCases<VideoQuality>().size()));
    QCOMPARE(distinctKeys<AudioFormat>(), qsizetype(allCases<AudioFormat>().size()));
    QCOMPARE(distinctKeys<AudioQuality>(), qsizetype(allCases<AudioQuality>().size()));
    QCOMPARE(distinctKeys<BrowserCookies>(), qsizetype(allCases<BrowserCookies>().size()));
}

// Near misses must give nullopt rather than a guessed case: display text, a missing "p" in "1080",
// the engine's "320K" instead of "320k", a leading space, and an empty string.
void VocabularyTest::unknownKeys() {
    QCOMPARE(fromKey<DownloadKind>("Video"), std::nullopt);
    QCOMPARE(fromKey<VideoQuality>("4K (2160p)"), std::nullopt);
    QCOMPARE(fromKey<VideoQuality>("1080"), std::nullopt);
    QCOMPARE(fromKey<AudioQuality>("320K"), std::nullopt);
    QCOMPARE(fromKey<BrowserCookies>(" firefox"), std::nullopt);
    QCOMPARE(fromKey<AudioFormat>(""), std::nullopt);
}

// Finished means the download has ended, whatever the outcome, so failed and cancelled count as
// well as completed. Processing follows the other running states and is not finished.
void VocabularyTest::stateLabels_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("finished");
    QTest::newRow("waiting") << DownloadState::waiting << "En espera" << false;
    QTest::newRow("downloading") << DownloadState::downloading << "Descargando" << false;
    QTest::newRow("processing") << DownloadState::processing << "Procesando" << false;
    QTest::newRow("completed") << DownloadState::completed << "Completado" << true;
    QTest::newRow("failed") << DownloadState::failed << "Error" << true;
    QTest::newRow("cancelled") << DownloadState::cancelled << "Cancelado" << true;
}

void VocabularyTest::stateLabels() {
    QFETCH(DownloadState, state);
    QFETCH(QString, text);
    QFETCH(bool, finished);
    QCOMPARE(downloadState::label(state), text);
    QCOMPARE(isFinished(state), finished);
}

// This main creates no application object, so tests added here must not depend on one. The moc
// include has to follow because the Q_OBJECT class is defined in a source file rather than a
// header.
QTEST_APPLESS_MAIN(VocabularyTest)
#include "tst_vocabulary.moc"
