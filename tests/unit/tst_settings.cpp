// The settings seam: every field round-trips, choices are kept by their keys, and a file that is
// missing, garbage, mistyped, huge or unwritable never makes a read fail or a write look done.

#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that can't be opened gives the same empty result as an empty one, so a check on the
// contents fails either way.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if every byte was accepted, so a test can't go on with half a file. An existing file
// is emptied first.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Not the defaults in any field, so a field read from the wrong key shows.
DownloadOptions chosenOptions() {
    DownloadOptions options;
    options.kind = DownloadKind::audio;
    options.quality = VideoQuality::p720;
    options.audioFormat = AudioFormat::opus;
    options.audioQuality = AudioQuality::kbps96;
    options.browserCookies = BrowserCookies::firefox;
    options.embedMetadata = false;
    options.embedThumbnail = false;
    options.downloadSubtitles = true;
    options.removeSponsors = true;
    return options;
}

// Both arguments are copies, so blanking their folders touches nothing of the caller's. The folder
// is left out because it has a setter of its own and isn't one of the form choices.
bool sameChoices(DownloadOptions a, DownloadOptions b) {
    a.outputFolder = b.outputFolder = QUrl();
    return a == b;
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fieldsRoundTrip();
    void choicesStoredByKey_data();
    void choicesStoredByKey();
    void missingFileReadsAsAbsent();
    void unreadableValues_data();
    void unreadableValues();
    void garbageFile();
    void unwritableFile();
    void failureDoesNotStick();

private:
    // Depends on the folder that init makes, so it is valid only inside a test.
    QString file() const { return m_dir->filePath(QStringLiteral("Pelorin.conf")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each row. Replacing the pointer deletes the earlier folder, so no test
// finds settings that another one wrote.
void SettingsTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void SettingsTest::fieldsRoundTrip() {
    Settings settings(file());
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // Line breaks, an equals sign and a comma are in it too, since these have a meaning in the
    // file's format.
    const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03\x00\x00\xff\n\r=,", 13);
    // An unquoted comma would split the value into a list when read back, so this path also tests
    // the quoting.
    QVERIFY(settings.setOutputFolder(QStringLiteral("/home/ana/Vídeos, música=ñ")));
    QVERIFY(settings.setEngineVersion(QStringLiteral("2026.10.26.232628")));
    QVERIFY(settings.setFormChoices(chosenOptions()));
    QVERIFY(settings.setWindowGeometry(geometry));

    // Read by another instance, as the next start does.
    const Settings next(file());
    // The two instances share only the file, so these values can't come from memory held by the
    // first one.
    QCOMPARE(next.outputFolder(), std::optional<QString>("/home/ana/Vídeos, música=ñ"));
    QCOMPARE(next.engineVersion(), std::optional<QString>("2026.10.26.232628"));
    QVERIFY(sameChoices(next.formChoices(DownloadOptions()), chosenOptions()));
    QCOMPARE(next.windowGeometry(), std::optional<QByteArray>(geometry));

    // The defaults stored back read as the defaults, not as the earlier choices.
    QVERIFY(settings.setFormChoices(DownloadOptions()));
    // The second instance was opened before this last write and still has to see it. Its fallback
    // differs from the defaults in every field, so a default that was not stored would come back
    // as the fallback.
    QVERIFY(sameChoices(next.formChoices(chosenOptions()), DownloadOptions()));
}

void SettingsTest::choicesStoredByKey_data() {
    QTest::addColumn<DownloadOptions>("options");
    QTest::addColumn<QByteArray>("line");
    // Sets one field through a member pointer and leaves the rest at their defaults. The texts
    // passed in are temporaries that live until the call ends, which is enough because Qt Test
    // copies the row name and QByteArray copies the line.
    const auto add = [](const char *name, auto field, auto value, const char *line) {
        DownloadOptions options;
        options.*field = value;
        QTest::newRow(name) << options << QByteArray(line);
    };
    // The rows come from allCases, so a case added there is tested without a change here.
    for (const DownloadKind value : allCases<DownloadKind>())
        add(qPrintable(key(value)), &DownloadOptions::kind, value,
            qPrintable("PelorinDownloadKind=" + key(value)));
    for (const VideoQuality value : allCases<VideoQuality>())
        add(qPrintable("quality " + key(value)), &DownloadOptions::quality, value,
            qPrintable("PelorinVideoQuality=" + key(value)));
    for (const AudioFormat value : allCases<AudioFormat>())
        add(qPrintable("format " + key(value)), &DownloadOptions::audioFormat, value,
            qPrintable("PelorinAudioFormat=" + key(value)));
    for (const AudioQuality value : allCases<AudioQuality>())
        add(qPrintable("bitrate " + key(value)), &DownloadOptions::audioQuality, value,
            qPrintable("PelorinAudioQuality=" + key(value)));
    for (const BrowserCookies value : allCases<BrowserCookies>())
        add(qPrintable("cookies " + key(value)), &DownloadOptions::browserCookies, value,
            qPrintable("PelorinBrowserCookies=" + key(value)));
}

// The file holds the key, never the Spanish text, and the key brings the same case back.
void SettingsTest::choicesStoredByKey() {
    QFETCH(DownloadOptions, options);
    QFETCH(QByteArray, line);
    Settings settings(file());
    QVERIFY(settings.setFormChoices(options));
    // Splitting into lines asks for an exact match, so a longer value that merely begins with the
    // key doesn't pass. On failure the whole file is printed.
    QVERIFY2(contents(file()).split('\n').contains(line), contents(file()).constData());
    // The fallback is the set of non-default choices, so a field missing from the file would show
    // up as one of them.
    QVERIFY(sameChoices(Settings(file()).formChoices(chosenOptions()), options));
}

void SettingsTest::missingFileReadsAsAbsent() {
    const Settings settings(file());
    QCOMPARE(settings.outputFolder(), std::nullopt);
    QCOMPARE(settings.engineVersion(), std::nullopt);
    QCOMPARE(settings.windowGeometry(), std::nullopt);
    // With nothing stored, each choice comes back from the fallback passed in, not from built-in
    // defaults.
    QVERIFY(sameChoices(settings.formChoices(chosenOptions()), chosenOptions()));
    // Reading makes no file.
    QVERIFY(!QFile::exists(file()));
}

void SettingsTest::unreadableValues_data() {
    QTest::addColumn<QByteArray>("ini");
    const QByteArray huge(8 * 1024 * 1024, 'a');
    // QSettings reads unquoted commas as a list of strings. Such a value isn't a text, and neither
    // its first part nor a joined form may be used.
    QTest::newRow("a list where a text goes") << QByteArray(
        "[General]\nPelorinOutputFolder=/a, /b\nPelorinEngineVersion=2026.10.26, x\n");
    // QVariant would gladly turn a number, or the bytes of the next row, into a string. The stored
    // type therefore has to be checked before any conversion.
    QTest::newRow("a number where a text goes")
        << QByteArray("[General]\nPelorinOutputFolder=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
                      "PelorinEngineVersion=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
    QTest::newRow("bytes where a text goes")
        << QByteArray("[General]\nPelorinOutputFolder=@ByteArray(/tmp)\n"
                      "PelorinDownloadKind=@ByteArray(audio)\n");
    QTest::newRow("a variant of an unknown type")
        << QByteArray("[General]\nPelorinOutputFolder=@Variant(garbage)\n"
                      "PelorinWindowGeometry=@Variant(garbage)\n");
    // Keys must match exactly, including letter case, and the text shown in the form is no
    // substitute for the key.
    QTest::newRow("display texts and unknown keys where keys go")
        << QByteArray("[General]\nPelorinDownloadKind=Audio\nPelorinVideoQuality=720\n"
                      "PelorinAudioFormat=OPUS\nPelorinAudioQuality=96 kbps\n"
                      "PelorinBrowserCookies=Firefox\n");
    // A lenient conversion would take "0" as false and "no" as true. Here only the exact words
    // count, so all four fields keep the fallback.
    QTest::newRow("yes/no neither")
        << QByteArray("[General]\nPelorinEmbedMetadata=0\nPelorinEmbedThumbnail=no\n"
                      "PelorinDownloadSubtitles=TRUE\nPelorinRemoveSponsors=\n");
    QTest::newRow("text where bytes go") << QByteArray("[General]\nPelorinWindowGeometry=abc\n");
    // Each value is 8 MiB long. The geometry has the proper form for bytes and the folder is an
    // ordinary text, so size is the only reason left to refuse them.
    QTest::newRow("huge values") << "[General]\nPelorinOutputFolder=/" + huge +
                                        "\nPelorinEngineVersion=" + huge +
                                        "\nPelorinDownloadKind=audio" + huge +
                                        "\nPelorinWindowGeometry=@ByteArray(" + huge + ")\n";
}

// Whatever the file holds for a field, the field reads as absent or keeps its default.
void SettingsTest::unreadableValues() {
    QFETCH(QByteArray, ini);
    QVERIFY(writeFile(file(), ini));
    const Settings settings(file());
    QCOMPARE(settings.outputFolder(), std::nullopt);
    QCOMPARE(settings.engineVersion(), std::nullopt);
    QCOMPARE(settings.windowGeometry(), std::nullopt);
    QVERIFY(sameChoices(settings.formChoices(chosenOptions()), chosenOptions()));
    // The same file is read with a second, opposite fallback. A wrongly accepted switch could
    // agree with one of the two by chance, but not with both.
    QVERIFY(sameChoices(settings.formChoices(DownloadOptions()), DownloadOptions()));
}

// Random bytes read as nothing stored, and the next write replaces them with a file that reads.
void SettingsTest::garbageFile() {
    QByteArray bytes(64 * 1024, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(20261219);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    QVERIFY(writeFile(file(), bytes));
    Settings settings(file());
    QCOMPARE(settings.outputFolder(), std::nullopt);
    QCOMPARE(settings.engineVersion(), std::nullopt);
    QCOMPARE(settings.windowGeometry(), std::nullopt);
    QVERIFY(sameChoices(settings.formChoices(DownloadOptions()), DownloadOptions()));

    // Written through the instance that has already met the garbage, to show that a bad read
    // doesn't block later writes.
    QVERIFY(settings.setOutputFolder(QStringLiteral("/srv/media")));
    QVERIFY(settings.setEngineVersion(QStringLiteral("2026.10.26")));
    // A new instance reads the result, which proves that the file itself is now readable.
    const Settings next(file());
    QCOMPARE(next.outputFolder(), std::optional<QString>("/srv/media"));
    QCOMPARE(next.engineVersion(), std::optional<QString>("2026.10.26"));
}

// A file under a regular file can never be written, even by root: every write says so, and
// nothing written only to memory is read back as if stored.
void SettingsTest::unwritableFile() {
    const QString blocker = m_dir->filePath(QStringLiteral("not-a-folder"));
    QVERIFY(writeFile(blocker, "x"));
    // The parent of this path is a regular file, so neither the folder nor the settings file can
    // be created.
    Settings settings(blocker + QStringLiteral("/Pelorin.conf"));
    QVERIFY(!settings.setOutputFolder(QStringLiteral("/srv/media")));
    QVERIFY(!settings.setEngineVersion(QStringLiteral("2026.10.26")));
    QVERIFY(!settings.setFormChoices(chosenOptions()));
    QVERIFY(!settings.setWindowGeometry(QByteArray("geometry")));
    // Asked of the same instance that tried to write, since a value left in its memory would show
    // here.
    QCOMPARE(settings.outputFolder(), std::nullopt);
    QCOMPARE(settings.engineVersion(), std::nullopt);
    QCOMPARE(settings.windowGeometry(), std::nullopt);
    QVERIFY(sameChoices(settings.formChoices(DownloadOptions()), DownloadOptions()));
}

// Once the folder can be written again, the next write reaches the file: an earlier failure is
// not remembered against it.
void SettingsTest::failureDoesNotStick() {
    const QString folder = m_dir->filePath(QStringLiteral("config"));
    // A regular file takes the folder's place for now, which makes the first write fail.
    QVERIFY(writeFile(folder, "x"));
    Settings settings(folder + QStringLiteral("/Pelorin.conf"));
    QVERIFY(!settings.setOutputFolder(QStringLiteral("/srv/media")));
    // The obstacle goes and a real folder takes its name, while the Settings object stays the same
    // one that failed.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(settings.setOutputFolder(QStringLiteral("/srv/other")));
    // A fresh instance must find the second value; the one from the failed write must not turn up
    // later.
    QCOMPARE(Settings(folder + QStringLiteral("/Pelorin.conf")).outputFolder(),
             std::optional<QString>("/srv/other"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
