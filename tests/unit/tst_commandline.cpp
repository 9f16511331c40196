/*
 * Pins the exact yt-dlp argument list that downloadArguments builds from a DownloadJob. Rows start
 * from bare options, switch on what they test and spell out the expected list after a shared head
 * from expectedarguments.h, so both the flags and their order count. A separate test checks that a
 * retry differs from the first run by one flag before the link. The last group varies the
 * destination folder and checks how it is escaped, joined to the item's working folder and counted
 * in the name-length limit.
 */
#include "expectedarguments.h"
#include "manager/commandline.h"

#include <QTest>

namespace {

// The link must come out unchanged as the last argument, after every flag.
const QString videoLink = QStringLiteral("https://www.youtube.com/watch?v=abc123");

const QString downloads = QStringLiteral("/home/ana/Descargas");

// A fixed id, because it becomes part of the expected paths. It and downloads stand before work,
// which is built from both while constants are initialised in order of declaration.
const QUuid itemId = QUuid::fromString(QStringLiteral("{0b9f3c2e-5a41-4d7e-9c1a-2f6e8d4b7a10}"));
// Where the engine works: a hidden folder of the item's own inside the destination.
const QString work = expectedWorkFolder(downloads, itemId);
// Written out by hand as a second witness beside expectedWorkFolder. After the slash come 45
// characters: 9 for the prefix with its dash and 36 for the id.
const QString workName = QStringLiteral("/.pelorin-0b9f3c2e-5a41-4d7e-9c1a-2f6e8d4b7a10");

// Metadata and thumbnail are switched off here whatever their defaults, so a row's list holds only
// the flags it asks for. Fields not set keep their defaults, and some rows depend on that.
DownloadOptions bare(DownloadKind kind) {
    DownloadOptions options;
    options.kind = kind;
    options.outputFolder = QUrl::fromLocalFile(downloads);
    options.embedMetadata = false;
    options.embedThumbnail = false;
    return options;
}

// Jobs share one id and one link, so rows differ only in options, the IPv4 switch and, in one row,
// the list place.
DownloadJob jobWith(const DownloadOptions &options, bool forceIPv4 = false) {
    return DownloadJob{itemId, videoLink, options, forceIPv4, {}};
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void exactLists_data();
    void exactLists();
    void retryInsertsIPv4BeforeLink();
    void outputFolder_data();
    void outputFolder();
};

void CommandLineTest::exactLists_data() {
    QTest::addColumn<DownloadJob>("job");
    QTest::addColumn<QStringList>("expected");

    // The selectors can give two streams to merge or one ready file. The first flag sets the
    // container of a merge and the second covers the file that needed none.
    const QStringList video{"--merge-output-format", "mp4", "--remux-video", "mp4"};

    // With the default format there is no --audio-quality at all; the rows with a chosen format do
    // carry it.
    QTest::newRow("audio original, shortest list")
        << jobWith(bare(DownloadKind::audio))
        << expectedHead(work) +
               QStringList{"-f", "ba/b", "-x", "--audio-format", "best", videoLink};

    auto mp3 = bare(DownloadKind::audio);
    mp3.audioFormat = AudioFormat::mp3;
    mp3.audioQuality = AudioQuality::kbps192;
    QTest::newRow("audio mp3 192K")
        << jobWith(mp3)
        << expectedHead(work) +
               QStringList{"-f",   "ba/b",   "-x", "--audio-format", "mp3", "--audio-quality",
                           "192K", videoLink};

    auto opus = bare(DownloadKind::audio);
    opus.audioFormat = AudioFormat::opus;
    // Best quality is sent as 0, the top of yt-dlp's scale, and not as a bitrate.
    opus.audioQuality = AudioQuality::best;
    QTest::newRow("audio opus best")
        << jobWith(opus)
        << expectedHead(work) +
               QStringList{"-f", "ba/b",   "-x", "--audio-format", "opus", "--audio-quality",
                           "0",  videoLink};

    // The subtitle switch is on but the list equals the shortest one: an audio job must drop it.
    auto audioSubs = bare(DownloadKind::audio);
    audioSubs.downloadSubtitles = true;
    QTest::newRow("audio ignores subtitles")
        << jobWith(audioSubs)
        << expectedHead(work) +
               QStringList{"-f", "ba/b", "-x", "--audio-format", "best", videoLink};

    auto best = bare(DownloadKind::video);
    best.quality = VideoQuality::best;
    QTest::newRow("video best") << jobWith(best)
                                << expectedHead(work) + QStringList{"-f", "bv*+ba/b"} + video +
                                       QStringList{videoLink};

    // The question mark in the filter lets through formats whose height isn't known. The limit is
    // repeated after the slash so that the single-file fallback obeys it too.
    auto uhd = bare(DownloadKind::video);
    uhd.quality = VideoQuality::p2160;
    QTest::newRow("video 2160p accepts unknown heights")
        << jobWith(uhd)
        << expectedHead(work) + QStringList{"-f", "bv*[height<=?2160]+ba/b[height<=?2160]"} +
               video + QStringList{videoLink};

    auto low = bare(DownloadKind::video);
    low.quality = VideoQuality::p360;
    QTest::newRow("video 360p") << jobWith(low)
                                << expectedHead(work) +
                                       QStringList{"-f", "bv*[height<=?360]+ba/b[height<=?360]"} +
                                       video + QStringList{videoLink};

    // Quality is left unset, so this row also pins 1080 as the default height.
    auto subs = bare(DownloadKind::video);
    subs.downloadSubtitles = true;
    QTest::newRow("video subtitles")
        << jobWith(subs)
        << expectedHead(work) + QStringList{"-f", "bv*[height<=?1080]+ba/b[height<=?1080]"} +
               video + QStringList{"--write-subs",    "--write-auto-subs", "--sub-langs",
                                   "es.*,es,en.*,en", "--embed-subs",      videoLink};

    // Fixes the order of the optional groups: metadata, thumbnail, cookies, sponsors, link.
    auto cookies = bare(DownloadKind::audio);
    cookies.embedMetadata = true;
    cookies.embedThumbnail = true;
    cookies.browserCookies = BrowserCookies::firefox;
    cookies.removeSponsors = true;
    QTest::newRow("cookies between thumbnail and sponsors")
        << jobWith(cookies)
        << expectedHead(work) +
               QStringList{
                   "-f", "ba/b", "-x", "--audio-format", "best",
               } +
               expectedMetadataArguments() +
               QStringList{"--embed-thumbnail",
                           "--cookies-from-browser",
                           "firefox",
                           "--sponsorblock-remove",
                           "sponsor,selfpromo,interaction,intro,outro,music_offtopic",
                           videoLink};

    // Turns on the optional groups of a video job together, which shows where subtitles and
    // --force-ipv4 fall among the others.
    auto longest = bare(DownloadKind::video);
    longest.quality = VideoQuality::p720;
    longest.downloadSubtitles = true;
    longest.embedMetadata = true;
    longest.embedThumbnail = true;
    longest.browserCookies = BrowserCookies::edge;
    longest.removeSponsors = true;
    QTest::newRow("longest list")
        << jobWith(longest, true)
        << expectedHead(work) + QStringList{"-f", "bv*[height<=?720]+ba/b[height<=?720]"} + video +
               QStringList{
                   "--write-subs",    "--write-auto-subs", "--sub-langs",
                   "es.*,es,en.*,en", "--embed-subs",
               } +
               expectedMetadataArguments() +
               QStringList{"--embed-thumbnail",
                           "--cookies-from-browser",
                           "edge",
                           "--sponsorblock-remove",
                           "sponsor,selfpromo,interaction,intro,outro,music_offtopic",
                           "--force-ipv4",
                           videoLink};

    // An entry of a list with no page of its own: the list's link with the entry's place.
    DownloadJob entry = jobWith(bare(DownloadKind::audio), true);
    // The place follows --force-ipv4 and still comes before the link. The head is the usual one,
    // so --no-playlist stays in the list beside it.
    entry.playlistItem = 3;
    QTest::newRow("list entry by its place")
        << entry << expectedHead(work) + QStringList{"-f",
                                                     "ba/b",
                                                     "-x",
                                                     "--audio-format",
                                                     "best",
                                                     "--force-ipv4",
                                                     "--playlist-items",
                                                     "3",
                                                     videoLink};
}

void CommandLineTest::exactLists() {
    QFETCH(DownloadJob, job);
    QFETCH(QStringList, expected);
    const QStringList actual = downloadArguments(job);
    QCOMPARE(actual, expected);
    // The rows write the link by hand; this also catches a row whose expected list ends with
    // something else.
    QCOMPARE(actual.last(), job.url);
}

// Builds the expectation from the first run's own list, so it holds even if the other flags
// change.
void CommandLineTest::retryInsertsIPv4BeforeLink() {
    auto options = bare(DownloadKind::video);
    options.browserCookies = BrowserCookies::chrome;
    options.removeSponsors = true;
    const DownloadJob first = jobWith(options);
    DownloadJob retry = first;
    retry.forceIPv4 = true;

    QStringList expected = downloadArguments(first);
    // Inserting at size minus one puts the flag just before the last element, the link.
    expected.insert(expected.size() - 1, "--force-ipv4");
    QCOMPARE(downloadArguments(retry), expected);
}

void CommandLineTest::outputFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("outputPath");
    // The engine trims the whole path to this many characters: the folder as chosen, the
    // working folder's slash and 45 characters, a slash and the name's 180.
    QTest::addColumn<QString>("trim");
    // The folder has 19 characters, and 19 + 1 + 45 + 1 + 180 is 246.
    QTest::newRow("plain") << "/home/ana/Descargas"
                           << "/home/ana/Descargas" + workName + u'/' + expectedNameTemplate
                           << "246";
    // The final slash is neither doubled in the path nor counted, so the limit matches the row
    // above.
    QTest::newRow("trailing slash")
        << "/home/ana/Descargas/"
        << "/home/ana/Descargas" + workName + u'/' + expectedNameTemplate << "246";
    // Counted in characters, not UTF-8 bytes: the folder has 30, and 30 + 227 is 257.
    QTest::newRow("blanks and accents")
        << "/home/ana/Mis vídeos/canción ñ"
        << "/home/ana/Mis vídeos/canción ñ" + workName + u'/' + expectedNameTemplate << "257";
    // A percent sign opens a field in an output template, so each is doubled. The limit applies to
    // the path after expansion, so it counts the 18 characters of the folder as chosen: 18 + 227
    // is 245.
    QTest::newRow("percent stays literal, counted once")
        << "/tmp/x%(id)sy 100%"
        << "/tmp/x%%(id)sy 100%%" + workName + u'/' + expectedNameTemplate << "245";
    // A bare $HOME could be expanded as an environment variable. The dollar is therefore written
    // as a template field with a dollar as its default, which again counts as one: 17 + 227 is
    // 244.
    QTest::newRow("dollar stays literal")
        << "/tmp/precio $HOME"
        << "/tmp/precio %(pelorin|$)sHOME" + workName + u'/' + expectedNameTemplate << "244";
    // The root adds nothing before the working folder's own slash, so the path starts with one
    // slash and the limit is the bare 227.
    QTest::newRow("root") << "/" << workName + u'/' + expectedNameTemplate << "227";
    // A long folder raises the limit, 245 + 227 being 472, and takes nothing from the 180 left for
    // the name.
    const QString deep = QStringLiteral("/tmp/") + QString(240, u'd');
    QTest::newRow("245 characters")
        << deep << deep + workName + u'/' + expectedNameTemplate << "472";
}

void CommandLineTest::outputFolder() {
    QFETCH(QString, folder);
    QFETCH(QString, outputPath);
    QFETCH(QString, trim);
    DownloadOptions options = bare(DownloadKind::audio);
    options.outputFolder = QUrl::fromLocalFile(folder);
    const QStringList args = downloadArguments(jobWith(options));
    // The positions are fixed on purpose: a flag added or removed in the head shifts them and
    // fails here, and the expected head has to change with it.
    QCOMPARE(args.at(13), QStringLiteral("--trim-filenames"));
    QCOMPARE(args.at(14), trim);
    QCOMPARE(args.at(15), QStringLiteral("-o"));
    QCOMPARE(args.at(16), outputPath);
    QCOMPARE(args.at(17), QStringLiteral("--no-playlist"));
}

// No application object is created, so building the list must not come to need one.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
