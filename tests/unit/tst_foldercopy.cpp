// A folder copied whole under a hidden name first, and a copy topped up with what it lacks.

#include "platform/foldercopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the parent folders first. If that fails, open() fails too and the result is false. The
// file is closed on return, so later steps see its content.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The marker keeps a file that cannot be opened distinct from an empty one, and shows up in the
// failure output.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden entries are included so that a leftover temporary copy is noticed. QDir sorts by name by
// default, so the result can be compared with a fixed list.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class FolderCopyTest : public QObject {
    Q_OBJECT
private slots:
    void copiesTheTree();
    void refusals();
    void topsUpWhatIsMissing();
};

void FolderCopyTest::copiesTheTree() {
    QTemporaryDir dir;
    const QString seed = dir.filePath("seed");
    QVERIFY(writeFile(seed + "/npm/a/1.0/index.js", "a"));
    QVERIFY(writeFile(seed + "/.hidden", "h"));
    // A copy that only walked over files would lose this folder.
    QVERIFY(QDir().mkpath(seed + "/empty"));

    // Neither cache nor Pelorin exists yet, so copyFolder() has to create the parents.
    const QString target = dir.filePath("cache/Pelorin/deno");
    QCOMPARE(copyFolder(seed, target), std::nullopt);
    QCOMPARE(readFile(target + "/npm/a/1.0/index.js"), QByteArray("a"));
    QCOMPARE(readFile(target + "/.hidden"), QByteArray("h"));
    QVERIFY(QFileInfo(target + "/empty").isDir());
    // Nothing but the copy beside it.
    QCOMPARE(entries(dir.filePath("cache/Pelorin")), QStringList{"deno"});
}

void FolderCopyTest::refusals() {
    QTemporaryDir dir;
    const QString seed = dir.filePath("seed");
    QVERIFY(writeFile(seed + "/file", "new"));

    // A value means an error. A missing source must be refused before anything appears at the
    // target.
    QVERIFY(copyFolder(dir.filePath("absent"), dir.filePath("target")).has_value());
    QVERIFY(!QFileInfo::exists(dir.filePath("target")));

    // A target that is there and not empty is not replaced, and no hidden copy stays.
    QVERIFY(writeFile(dir.filePath("taken/file"), "old"));
    QVERIFY(copyFolder(seed, dir.filePath("taken")).has_value());
    QCOMPARE(readFile(dir.filePath("taken/file")), QByteArray("old"));
    // Also shows that the first refusal left nothing behind. The extra parentheses keep the comma
    // in the braces from splitting the macro's arguments.
    QCOMPARE(entries(dir.path()), (QStringList{"seed", "taken"}));
}

void FolderCopyTest::topsUpWhatIsMissing() {
    QTemporaryDir dir;
    const QString seed = dir.filePath("seed");
    const QString target = dir.filePath("target");
    QVERIFY(writeFile(seed + "/npm/a/1.0/index.js", "a from the seed"));
    QVERIFY(writeFile(seed + "/npm/b/2.0/index.js", "b"));
    // Same path as in the seed but different text, so an overwrite would be visible.
    QVERIFY(writeFile(target + "/npm/a/1.0/index.js", "a as Deno left it"));
    QVERIFY(writeFile(target + "/own", "own"));

    QCOMPARE(copyMissingFiles(seed, target), std::nullopt);
    QCOMPARE(readFile(target + "/npm/a/1.0/index.js"), QByteArray("a as Deno left it"));
    // The whole b branch was absent from the target, so its folders had to be created as well.
    QCOMPARE(readFile(target + "/npm/b/2.0/index.js"), QByteArray("b"));
    QCOMPARE(readFile(target + "/own"), QByteArray("own"));
    // No temporary file may stay beside the one copied in.
    QCOMPARE(entries(target + "/npm/b/2.0"), QStringList{"index.js"});
}

QTEST_GUILESS_MAIN(FolderCopyTest)
#include "tst_foldercopy.moc"
