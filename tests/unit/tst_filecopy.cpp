#include "platform/filecopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FileCopyTest : public QObject {
    Q_OBJECT
private slots:
    void copiesBytesAndMode_data();
    void copiesBytesAndMode();
    void failures();
};

void FileCopyTest::copiesBytesAndMode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::newRow("empty") << QByteArray() << int(QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("executable") << QByteArray("#!/bin/sh\necho 1\n")
                                << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadOther | QFile::ExeOther);
    // Larger than one read of the fallback, with every byte value.
    QByteArray big;
    for (int i = 0; i < 300000; ++i)
        big.append(char(i * 7));
    QTest::newRow("megabytes") << big << int(QFile::ReadOwner | QFile::WriteOwner);
}

void FileCopyTest::copiesBytesAndMode() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    QFile in(source);
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(bytes);
    in.close();
    QVERIFY(in.setPermissions(QFile::Permissions(mode)));

    const QString target = dir.filePath("target");
    QCOMPARE(copyFile(source, target), std::nullopt);
    QFile out(target);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), bytes);
    // Owner, group and others; the "user" bits only repeat the owner's for the current user.
    QCOMPARE(int(QFile::permissions(target) & 0x7077), mode & 0x7077);
}

void FileCopyTest::failures() {
    QTemporaryDir dir;
    QFile(dir.filePath("there")).open(QIODevice::WriteOnly);
    QFile source(dir.filePath("source"));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("x");
    source.close();

    // An existing target is never written over.
    QVERIFY(copyFile(dir.filePath("source"), dir.filePath("there")));
    QCOMPARE(QFileInfo(dir.filePath("there")).size(), 0);
    // A source that is missing or a folder leaves no target behind.
    QVERIFY(copyFile(dir.filePath("missing"), dir.filePath("t1")));
    QVERIFY(!QFileInfo::exists(dir.filePath("t1")));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(copyFile(dir.filePath("folder"), dir.filePath("t2")));
    QVERIFY(!QFileInfo::exists(dir.filePath("t2")));
    // A target in a folder that does not exist.
    QVERIFY(copyFile(dir.filePath("source"), dir.filePath("no/such/t3")));
}

QTEST_APPLESS_MAIN(FileCopyTest)
#include "tst_filecopy.moc"
