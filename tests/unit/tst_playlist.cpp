// The pure rules of lists: the download run's marker, the listing run's lines as both engines
// print them, the subfolder's name and the rows that replace the list's row.
#include "manager/playlist.h"

#include <QTest>

using playlist::Entry;

// Each rule is called as a free function on values built in the test, with no manager and no
// engine run. All but the last two tests take their rows from a _data slot.
class TestPlaylist : public QObject {
    Q_OBJECT
private slots:
    void listLine_data();
    void listLine();
    void parseListingLine_data();
    void parseListingLine();
    void folderName_data();
    void folderName();
    void entriesToQueue();
    void listingArguments();
};

void TestPlaylist::listLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isList");
    QTest::newRow("marker") << "__PELORIN_LIST__" << true;
    // Space after the marker is tolerated, but the marker has to open the line, as the two rows
    // that follow show.
    QTest::newRow("marker with trailing space") << "__PELORIN_LIST__ " << true;
    QTest::newRow("marker inside a title") << "__PELORIN_TITLE__\"__PELORIN_LIST__\"" << false;
    QTest::newRow("engine's own playlist line")
        << "[download] Downloading playlist: __PELORIN_LIST__" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPlaylist::listLine() {
    QFETCH(QString, line);
    QFETCH(bool, isList);
    QCOMPARE(playlist::isListLine(line), isList);
}

// Rows that are no entry still need a value in each column; those fillers are never compared.
void TestPlaylist::parseListingLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("isEntry");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("index"); // 0: none
    QTest::addColumn<QString>("playlistTitle");
    // Both 2023.03.04 and the current engine print these forms for a page with <video> elements
    // (no url: the entries have no page of their own) and for an RSS feed.
    QTest::newRow("embedded video")
        << R"j(__PELORIN_ENTRY__{"title": "Mi p\u00e1gina de prueba (1)", "playlist_index": 1, "playlist_title": "Mi p\u00e1gina de prueba", "playlist": "Mi p\u00e1gina de prueba"})j"
        << true << ""
        << "Mi página de prueba (1)" << 1 << "Mi página de prueba";
    QTest::newRow("feed item")
        << R"j(__PELORIN_ENTRY__{"url": "http://127.0.0.1:8765/a.mp4", "title": "Uno", "playlist_index": 2, "playlist_title": "Canal", "playlist": "Canal"})j"
        << true << "http://127.0.0.1:8765/a.mp4"
        << "Uno" << 2 << "Canal";
    // A null title becomes an empty text rather than dropping the entry. A null playlist_title
    // makes "playlist" stand in, hence "PL123".
    QTest::newRow("list without title falls back to its id")
        << R"j(__PELORIN_ENTRY__{"url": "https://x.test/v/1", "title": null, "playlist_index": 3, "playlist_title": null, "playlist": "PL123"})j"
        << true << "https://x.test/v/1"
        << "" << 3 << "PL123";
    // In a raw string \n stays two characters, so it is a JSON escape here. Once decoded, the
    // break turns into a space and the title keeps to one line.
    QTest::newRow("line break in a title")
        << R"j(__PELORIN_ENTRY__{"title": "a\nb", "playlist_index": 1})j" << true << ""
        << "a b" << 1 << "";
    // An unusable index costs only the index: the entry is kept, with no place of its own.
    QTest::newRow("index that is no number")
        << R"j(__PELORIN_ENTRY__{"title": "t", "playlist_index": "NA"})j" << true << ""
        << "t" << 0 << "";
    QTest::newRow("engine warning") << "WARNING: [generic] Falling back on generic information "
                                       "extractor"
                                    << false << ""
                                    << "" << 0 << "";
    // The marker alone isn't enough. What follows must parse as JSON, and as an object, which the
    // array in the next row is not.
    QTest::newRow("marker without JSON") << "__PELORIN_ENTRY__NA" << false << ""
                                         << "" << 0 << "";
    QTest::newRow("JSON that is no object") << "__PELORIN_ENTRY__[1]" << false << ""
                                            << "" << 0 << "";
}

void TestPlaylist::parseListingLine() {
    QFETCH(QString, line);
    QFETCH(bool, isEntry);
    const std::optional<Entry> entry = playlist::parseListingLine(line);
    QCOMPARE(entry.has_value(), isEntry);
    // Without an entry there is nothing to dereference, so the test ends here.
    if (!entry)
        return;
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(int, index);
    QFETCH(QString, playlistTitle);
    QCOMPARE(entry->url, url);
    QCOMPARE(entry->title, title);
    // The table writes 0 for "no index", and this turns it back into an empty optional before
    // comparing.
    QCOMPARE(entry->index, index ? std::optional(index) : std::nullopt);
    QCOMPARE(entry->playlistTitle, playlistTitle);
}

void TestPlaylist::folderName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Mi lista" << 120 << "Mi lista";
    // Slash and backslash each become a space. Around the backslash that makes three in a row,
    // which are reduced to one.
    QTest::newRow("separators become spaces") << "AC/DC \\ live" << 120 << "AC DC live";
    QTest::newRow("line breaks and tabs") << "uno\ndos\ttres" << 120 << "uno dos tres";
    QTest::newRow("leading dots would hide it") << "..hidden" << 120 << "hidden";
    // Nothing is left once the leading dots are gone, so the fallback name is used. Kept as it is,
    // ".." would mean the parent folder.
    QTest::newRow("dot dot") << ".." << 120 << "Lista";
    QTest::newRow("empty") << "" << 120 << "Lista";
    QTest::newRow("template characters stay; the output template escapes them")
        << "100% $HOME ~x" << 120 << "100% $HOME ~x";
    // Each ñ takes two bytes in UTF-8. Two of them make 4, and a third would need 6, over the
    // limit of 5.
    QTest::newRow("cut in bytes, never inside a character") << "ñññ" << 5 << "ññ";
    // The letter takes one byte and each emoji four: 1 + 4 = 5 fits in 7, while 9 does not. The
    // cut must also not leave half a surrogate pair.
    QTest::newRow("cut never splits a pair") << "a😀😀" << 7 << "a😀";
}

void TestPlaylist::folderName() {
    QFETCH(QString, title);
    QFETCH(int, maxBytes);
    QFETCH(QString, name);
    QCOMPARE(playlist::folderName(title, maxBytes), name);
}

// The list's job carries settings that differ from the plain ones, among them forceIPv4, so the
// loop below can see that each row inherits them.
void TestPlaylist::entriesToQueue() {
    DownloadJob list{
        QUuid::createUuid(), QStringLiteral("http://127.0.0.1:1/page.html"), {}, true, {}};
    list.options.outputFolder = QUrl::fromLocalFile(QStringLiteral("/tmp/dest"));
    list.options.kind = DownloadKind::audio;
    // The four entries cover no link at all, a full link, the list's own link without a place, and
    // a bare name that isn't a link.
    const QList<Entry> entries{
        {{}, QStringLiteral("Primero"), 1, QStringLiteral("Página / prueba")},
        {QStringLiteral("http://127.0.0.1:1/b.mp4"), QStringLiteral("Segundo"), 2, {}},
        {list.url, {}, std::nullopt, {}},
        {QStringLiteral("b.mp4"), QStringLiteral("Id only"), 4, {}},
    };
    const QList<QueueEntry> rows = playlist::entriesToQueue(list, entries);
    QCOMPARE(rows.size(), 4);
    // Only the first entry names the list, yet all rows go to this folder. The slash in the name
    // becomes a space and the run of spaces is reduced, so no extra folder level appears.
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/dest/Página prueba"));
    for (const QueueEntry &row : rows) {
        // Checked first because the lines below dereference the job.
        QVERIFY(row.job);
        // Job and item share one id, by which they are matched later, and it must be new: the
        // list's own row is the one being replaced.
        QCOMPARE(row.job->id, row.item.id);
        QVERIFY(row.item.id != list.id);
        QCOMPARE(row.item.state, DownloadState::waiting);
        QCOMPARE(row.job->options.outputFolder, folder);
        QCOMPARE(row.job->options.kind, DownloadKind::audio);
        QVERIFY(row.job->forceIPv4);
    }
    // No page of its own: the list's link with the entry's place.
    QCOMPARE(rows[0].job->url, list.url);
    QCOMPARE(rows[0].job->playlistItem, 1);
    QCOMPARE(rows[0].item.title, QStringLiteral("Primero"));
    // A link that leads to the entry itself is used alone. With a place added, it would be read as
    // a list again.
    QCOMPARE(rows[1].job->url, QStringLiteral("http://127.0.0.1:1/b.mp4"));
    QCOMPARE(rows[1].job->playlistItem, std::nullopt);
    QCOMPARE(rows[1].item.url, rows[1].job->url);
    // The list's own link as the entry's, without a place: its place in the listing.
    QCOMPARE(rows[2].job->url, list.url);
    // This is the third entry, so counting from 1 gives 3.
    QCOMPARE(rows[2].job->playlistItem, 3);
    // With no title from the listing, one is made from the link: its host and its last part.
    QCOMPARE(rows[2].item.title, QStringLiteral("127.0.0.1 / page.html"));
    // "b.mp4" can't be opened by itself, so the row uses the list's link and the entry's index, 4.
    QCOMPARE(rows[3].job->url, list.url);
    QCOMPARE(rows[3].job->playlistItem, 4);
}

void TestPlaylist::listingArguments() {
    DownloadJob job{QUuid::createUuid(), QStringLiteral("https://x.test/list"), {}, false, {}};
    const QStringList args = playlist::listingArguments(job);
    QVERIFY(args.contains(QStringLiteral("--flat-playlist")));
    // The link has to come after all options.
    QCOMPARE(args.last(), job.url);
    // --print makes the run a simulation: the listing downloads nothing.
    QVERIFY(args.contains(QStringLiteral("--print")));
    // The same job is asked twice, first without and then with the setting, so the option is shown
    // to depend on it alone.
    QVERIFY(!args.contains(QStringLiteral("--force-ipv4")));
    job.forceIPv4 = true;
    QVERIFY(playlist::listingArguments(job).contains(QStringLiteral("--force-ipv4")));
}

QTEST_GUILESS_MAIN(TestPlaylist)
#include "tst_playlist.moc"
