/*
 * Checks where a tool is looked up and which environment the engine is given, mostly through
 * tables: each _data() method fills the rows that the test of the same name runs through. The
 * search rows need real files, so a temporary tree is built before the first test and made the
 * current directory, which the rows with relative folders depend on. Those rows write the tree's
 * root as @, since its path is known only at run time. The environment rows compare text and share
 * one list of fixed folders, from which most expected PATH values are built.
 */
#include "manager/tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The order is part of what is tested. Two enginePath() rows spell the folders out instead of
// using fixedPath, so a change here has to be made there too.
const QStringList environmentFolders = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin",
                                        "/usr/sbin",         "/sbin"};
// Has to stay below environmentFolders: variables at this level are initialised in the order they
// are written.
const QString fixedPath = environmentFolders.join(u':');

void writeFile(const QString &path, bool executable) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // The permissions are set outright, so whether the file is executable does not depend on the
    // defaults of the user running the test.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

} // namespace

class ToolsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pathFolders_data();
    void pathFolders();
    void search_data();
    void search();
    void enginePath_data();
    void enginePath();
    void otherVariables_data();
    void otherVariables();

private:
    // Replaces every @, so a whole PATH such as "@/second:@/first" is expanded in one call.
    QString at(const QString &text) const { return QString(text).replace(u'@', m_root.path()); }
    QStringList at(const QStringList &texts) const {
        QStringList result;
        for (const QString &text : texts)
            result.append(at(text));
        return result;
    }

    QTemporaryDir m_root;
    QString m_previousCurrent;
};

// Folders: plain/ holds a non-executable `tool`, first/ and second/ executable ones, folder/
// has a folder called `tool`, and the root itself an executable `tool` so that an empty piece
// taken as the current directory would show.
void ToolsTest::initTestCase() {
    QVERIFY(m_root.isValid());
    QDir root(m_root.path());
    // mkpath() also creates parents, so "folder/tool" makes a folder named `tool`. Folders usually
    // carry the execute permission too, so a search that looked at permissions alone would take it
    // for a program.
    for (const char *name : {"plain", "first", "second", "folder/tool"})
        QVERIFY(root.mkpath(QString::fromLatin1(name)));
    writeFile(root.filePath("plain/tool"), false);
    writeFile(root.filePath("first/tool"), true);
    writeFile(root.filePath("second/tool"), true);
    writeFile(root.filePath("tool"), true);
    // Has to be read before setCurrent(), or cleanupTestCase() would have nothing to go back to.
    m_previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root.path()));
}

void ToolsTest::cleanupTestCase() {
    // Leaves the temporary tree before m_root removes it on destruction.
    QDir::setCurrent(m_previousCurrent);
}

void ToolsTest::pathFolders_data() {
    QTest::addColumn<std::optional<QString>>("path");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("unset") << std::optional<QString>() << QStringList{};
    QTest::newRow("set but empty") << std::optional<QString>("") << QStringList{};
    QTest::newRow("only separators") << std::optional<QString>(":::") << QStringList{};
    // Splitting at the colons gives "", "/usr/bin", "", "/opt/x" and ""; the three empty pieces go
    // and the order of the others stays.
    QTest::newRow("empty pieces at the ends and between")
        << std::optional<QString>(":/usr/bin::/opt/x:") << QStringList{"/usr/bin", "/opt/x"};
    QTest::newRow("duplicates kept")
        << std::optional<QString>("/a:/b:/a") << QStringList{"/a", "/b", "/a"};
    QTest::newRow("trailing slash kept") << std::optional<QString>("/a/") << QStringList{"/a/"};
}

void ToolsTest::pathFolders() {
    QFETCH(std::optional<QString>, path);
    QFETCH(QStringList, folders);
    // The leading :: is needed because the test method of the same name hides the free function.
    QCOMPARE(::pathFolders(path), folders);
}

void ToolsTest::search_data() {
    QTest::addColumn<QStringList>("fixed");
    QTest::addColumn<std::optional<QString>>("path");
    QTest::addColumn<std::optional<QString>>("found");
    const std::optional<QString> none;
    const std::optional<QString> first("@/first/tool");
    const std::optional<QString> second("@/second/tool");

    // Both folders hold an executable `tool`, so only the precedence of the fixed list over PATH
    // decides for second/.
    QTest::newRow("fixed folder wins over one PATH lists first")
        << QStringList{"@/second"} << std::optional<QString>("@/first") << second;
    QTest::newRow("PATH in its order")
        << QStringList{} << std::optional<QString>("@/second:@/first") << second;
    QTest::newRow("PATH unset: fixed folders only") << QStringList{"@/plain"} << none << none;
    QTest::newRow("not executable skipped") << QStringList{"@/plain", "@/first"} << none << first;
    QTest::newRow("folder of that name skipped")
        << QStringList{"@/folder"} << std::optional<QString>("@/second") << second;
    QTest::newRow("missing folder skipped")
        << QStringList{"@/missing"} << std::optional<QString>("@/first") << first;
    // The current directory holds an executable `tool`, so an empty piece read as "." would find
    // that one instead of nothing.
    QTest::newRow("empty pieces are not the current directory")
        << QStringList{} << std::optional<QString>("::") << none;
    QTest::newRow("empty pieces around a folder")
        << QStringList{} << std::optional<QString>(":@/first:") << first;
    // The result is compared as text, so a relative folder must still give the absolute path under
    // the root.
    QTest::newRow("relative folder from the current directory")
        << QStringList{} << std::optional<QString>("second") << second;
    QTest::newRow("dot folder is the current directory")
        << QStringList{} << std::optional<QString>(".") << std::optional<QString>("@/tool");
    QTest::newRow("folder with trailing slash") << QStringList{"@/first/"} << none << first;
    // The path comes back tidied: "@/plain/../second" gives "@/second/tool", without the dot dot.
    QTest::newRow("folder with dot dot") << QStringList{"@/plain/../second"} << none << second;
    QTest::newRow("nowhere") << QStringList{"@/plain", "@/missing"}
                             << std::optional<QString>("@/folder") << none;
}

void ToolsTest::search() {
    QFETCH(QStringList, fixed);
    QFETCH(std::optional<QString>, path);
    QFETCH(std::optional<QString>, found);
    // Only a set value is expanded, so an unset PATH reaches the search as unset, not as an empty
    // text.
    if (path)
        path = at(*path);
    if (found)
        found = at(*found);
    QCOMPARE(findExecutableIn(QStringLiteral("tool"), at(fixed), path), found);
}

// The expected order is the folder of yt-dlp, the folder of ffmpeg, the fixed folders, then the
// inherited ones. A folder that comes up again keeps its first place.
void ToolsTest::enginePath_data() {
    QTest::addColumn<std::optional<QString>>("inheritedPath");
    QTest::addColumn<std::optional<QString>>("ytDlp");
    QTest::addColumn<std::optional<QString>>("ffmpeg");
    QTest::addColumn<QString>("path");
    const std::optional<QString> none;

    QTest::newRow("PATH unset, no tools") << none << none << none << fixedPath;
    QTest::newRow("PATH set but empty") << std::optional<QString>("") << none << none << fixedPath;
    QTest::newRow("PATH unset, tool folders first")
        << none << std::optional<QString>("/data/Pelorin/Engine/yt-dlp_macos")
        << std::optional<QString>("/srv/tools/ffmpeg")
        << "/data/Pelorin/Engine:/srv/tools:" + fixedPath;
    QTest::newRow("empty pieces and a fixed folder not repeated")
        << std::optional<QString>(":/usr/bin:") << none << none << fixedPath;
    // The two tools give /home/ana/bin and /opt/homebrew/bin. The fixed folders follow without
    // homebrew, and both inherited folders are already there, so they add nothing.
    QTest::newRow("ffmpeg in homebrew right after the engine and not again")
        << std::optional<QString>("/opt/homebrew/bin:/home/ana/bin")
        << std::optional<QString>("/home/ana/bin/yt-dlp")
        << std::optional<QString>("/opt/homebrew/bin/ffmpeg")
        << "/home/ana/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    QTest::newRow("both tools in one folder")
        << none << std::optional<QString>("/srv/tools/yt-dlp")
        << std::optional<QString>("/srv/tools/ffmpeg") << "/srv/tools:" + fixedPath;
    QTest::newRow("only ffmpeg known") << none << none << std::optional<QString>("/usr/bin/ffmpeg")
                                       << "/usr/bin:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/"
                                          "sbin:/sbin";
    // After the fixed folders, /home/ana/.local/bin is new, /sbin is already among them, the
    // repeat is dropped and /x is new.
    QTest::newRow("inherited folders after, first occurrence kept")
        << std::optional<QString>("/home/ana/.local/bin:/sbin:/home/ana/.local/bin:/x") << none
        << none << fixedPath + ":/home/ana/.local/bin:/x";
    QTest::newRow("trailing slash is another folder")
        << std::optional<QString>("/usr/bin/:/usr/bin") << none << none << fixedPath + ":/usr/bin/";
    // The folder of "/yt-dlp" is "/"; an empty text here would put an empty piece into PATH.
    QTest::newRow("engine at the root")
        << none << std::optional<QString>("/yt-dlp") << none << "/:" + fixedPath;
}

void ToolsTest::enginePath() {
    QFETCH(std::optional<QString>, inheritedPath);
    QFETCH(std::optional<QString>, ytDlp);
    QFETCH(std::optional<QString>, ffmpeg);
    QFETCH(QString, path);
    // Starts empty, not from the system, so the PATH of the machine running the test cannot leak
    // into the result.
    QProcessEnvironment inherited;
    inherited.insert("HOME", "/home/ana");
    if (inheritedPath)
        inherited.insert("PATH", *inheritedPath);
    const QProcessEnvironment result =
        engineEnvironment(inherited, ytDlp, ffmpeg, environmentFolders);
    // value() gives an empty text for a missing variable, so presence is checked on its own.
    QVERIFY(result.contains("PATH"));
    QCOMPARE(result.value("PATH"), path);
}

// Whatever was inherited, unset and empty included, the engine must get the value 1.
void ToolsTest::otherVariables_data() {
    QTest::addColumn<std::optional<QString>>("unbuffered");
    QTest::newRow("PYTHONUNBUFFERED unset") << std::optional<QString>();
    QTest::newRow("PYTHONUNBUFFERED empty") << std::optional<QString>("");
    QTest::newRow("PYTHONUNBUFFERED 0") << std::optional<QString>("0");
    QTest::newRow("PYTHONUNBUFFERED already 1") << std::optional<QString>("1");
}

void ToolsTest::otherVariables() {
    QFETCH(std::optional<QString>, unbuffered);
    QProcessEnvironment inherited;
    inherited.insert("PATH", "/x");
    // An empty value and one with equals signs must come through unchanged.
    inherited.insert("EMPTY", "");
    inherited.insert("WITH_EQUALS", "a=b=c");
    inherited.insert("LANG", "es_AR.UTF-8");
    inherited.insert("PYTHONPATH", "/py");
    if (unbuffered)
        inherited.insert("PYTHONUNBUFFERED", *unbuffered);

    const QProcessEnvironment result = engineEnvironment(
        inherited, std::optional<QString>("/e/yt-dlp"), std::nullopt, environmentFolders);

    // Starting from a copy of the input makes the comparison strict: a variable lost, added or
    // altered besides these two fails the test.
    QProcessEnvironment expected = inherited;
    // "/e" is the folder of /e/yt-dlp; ffmpeg is unknown and adds no folder; the inherited /x
    // comes last.
    expected.insert("PATH", "/e:" + fixedPath + ":/x");
    expected.insert("PYTHONUNBUFFERED", "1");
    QCOMPARE(result.toStringList(), expected.toStringList());
}

QTEST_GUILESS_MAIN(ToolsTest)
#include "tst_tools.moc"
