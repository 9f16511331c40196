/*
 * Checks two functions that turn pasted text into links and links into short labels, both called
 * without a DownloadManager object. extractURLs() cuts the text at white space and keeps, in order
 * and unchanged, the pieces that have an http or https scheme and a host. shortDisplayURL() joins
 * the host with the last part of the path, and returns the text as it came when no host can be
 * found.
 */
#include "manager/downloadmanager.h"

#include <QTest>

class LinksTest : public QObject {
    Q_OBJECT
private slots:
    void extract_data();
    void extract();
    void shortTitle_data();
    void shortTitle();
};

void LinksTest::extract_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only white space") << "  \n\t \r\n " << QStringList{};
    QTest::newRow("one per line") << "https://youtu.be/a1\nhttp://example.com/v.mp4\n"
                                  << QStringList{"https://youtu.be/a1", "http://example.com/v.mp4"};
    // Repeats are passed on, so the result can hold the same link twice and must not be taken for
    // a set.
    QTest::newRow("duplicates kept") << "https://youtu.be/a1\nhttps://youtu.be/a1"
                                     << QStringList{"https://youtu.be/a1", "https://youtu.be/a1"};
    // A host without a scheme is not completed to https, even when it is plainly a web address.
    QTest::newRow("ftp and bare host dropped")
        << "  ftp://files.example.com/a  https://ok.example.com/v  www.youtube.com/watch?v=x "
        << QStringList{"https://ok.example.com/v"};
    // The scheme is matched without regard to case, but the link is not rewritten. Lowering it all
    // would also change AbC, and a video id depends on its case.
    QTest::newRow("scheme in capitals kept as typed")
        << "HTTPS://WWW.YouTube.com/watch?v=AbC"
        << QStringList{"HTTPS://WWW.YouTube.com/watch?v=AbC"};
    // A comma may be part of a link, so it does not separate. The two addresses stay one piece,
    // which passes because it starts with a valid scheme and host.
    QTest::newRow("comma joins into one piece")
        << "https://a.example.com/x,https://b.example.com/y"
        << QStringList{"https://a.example.com/x,https://b.example.com/y"};
    QTest::newRow("trailing punctuation stays")
        << "mirá https://youtu.be/a1; gracias" << QStringList{"https://youtu.be/a1;"};
    // U+00A0 is a no-break space and U+2003 an em space. Splitting at ASCII blanks alone would
    // glue both links and the x into one piece.
    QTest::newRow("unicode spaces separate")
        << QString("https://a.example.com/1") + QChar(0x00A0) + "https://b.example.com/2" +
               QChar(0x2003) + "x"
        << QStringList{"https://a.example.com/1", "https://b.example.com/2"};
    QTest::newRow("scheme only with no colon") << "https" << QStringList{};
    QTest::newRow("mailto dropped") << "mailto:ana@example.com" << QStringList{};
    QTest::newRow("no host: scheme and slashes only") << "http:// https://" << QStringList{};
    QTest::newRow("no host: empty authority, then a path") << "http:///path" << QStringList{};
    // The part between the slashes is not empty here, as it holds :80, yet the host is.
    QTest::newRow("no host: port only") << "http://:80/" << QStringList{};
    QTest::newRow("no host: query only") << "http://?q" << QStringList{};
    QTest::newRow("junk paste of fragments")
        << "https:/ ver: http:// y https:/// o http://?x" << QStringList{};
    QTest::newRow("host-less beside a link")
        << "http:///a https://example.com/v http://:80/" << QStringList{"https://example.com/v"};
}

void LinksTest::extract() {
    QFETCH(QString, text);
    QFETCH(QStringList, urls);
    QCOMPARE(DownloadManager::extractURLs(text), urls);
}

void LinksTest::shortTitle_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    // The query v=abc and the fragment t=10 are left out, so two different videos on this page
    // share one label.
    QTest::newRow("watch page") << "https://www.youtube.com/watch?v=abc#t=10"
                                << "www.youtube.com / watch";
    QTest::newRow("short link") << "https://youtu.be/dQw4w9WgXcQ"
                                << "youtu.be / dQw4w9WgXcQ";
    QTest::newRow("host only") << "http://example.com"
                               << "example.com";
    // A lone slash counts as no path. The label must not end in a separator with nothing after it.
    QTest::newRow("root path") << "http://example.com/"
                               << "example.com";
    // The folders in between are dropped: of channels/staff/12345 the last part remains.
    QTest::newRow("nested path") << "https://vimeo.com/channels/staff/12345"
                                 << "vimeo.com / 12345";
    QTest::newRow("not a url") << "no es un enlace"
                               << "no es un enlace";
    // This has a valid scheme but no host, so there is nothing to shorten and the text comes back
    // whole.
    QTest::newRow("no host") << "https:relative/path"
                             << "https:relative/path";
}

void LinksTest::shortTitle() {
    QFETCH(QString, url);
    QFETCH(QString, title);
    QCOMPARE(DownloadManager::shortDisplayURL(url), title);
}

QTEST_APPLESS_MAIN(LinksTest)
#include "tst_links.moc"
