// Start failures in Spanish: the errno read back from Qt's text, the sentence for each error,
// and real processes that cannot start for each reason told apart.

#include "manager/launchfailure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

// The rows follow a failure in two steps: launchErrno() turns the error text into a code, and
// launchFailureDescription() turns the error and code into a sentence. realStarts() then runs both
// steps on processes that truly fail, which shows that the made-up texts of the first table match
// what Qt reports.
class LaunchFailureTest : public QObject {
    Q_OBJECT
private slots:
    void errnoFromText_data();
    void errnoFromText();
    void descriptions_data();
    void descriptions();
    void realStarts_data();
    void realStarts();
};

void LaunchFailureTest::errnoFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // The message is built with qt_error_string() instead of being written out, because its
    // wording depends on the system and its language. A fixed English text would fail elsewhere.
    QTest::newRow("permission") << "execve: " + qt_error_string(EACCES) << EACCES;
    QTest::newRow("missing") << "execve: " + qt_error_string(ENOENT) << ENOENT;
    QTest::newRow("not executable") << "execve: " + qt_error_string(ENOEXEC) << ENOEXEC;
    QTest::newRow("too long") << "execve: " + qt_error_string(E2BIG) << E2BIG;
    QTest::newRow("another call") << "chdir: " + qt_error_string(ENOENT) << ENOENT;
    // ENOMEM is a real errno but not one that launchErrno() recognises, so it gives 0, the same as
    // text with no errno in it.
    QTest::newRow("a code not told apart") << "execve: " + qt_error_string(ENOMEM) << 0;
    // The call's name before the colon is optional: the bare system message must be recognised
    // too.
    QTest::newRow("no call named") << qt_error_string(EACCES) << EACCES;
    QTest::newRow("other text") << "Resource error (fork failure): x" << 0;
    QTest::newRow("empty") << QString() << 0;
}

void LaunchFailureTest::errnoFromText() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(launchErrno(text), expected);
}

void LaunchFailureTest::descriptions_data() {
    QTest::addColumn<QProcess::ProcessError>("error");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    using E = QProcess::ProcessError;
    // Shared by the two rows that have nothing more exact to say: a failed start without a code,
    // and an unknown error.
    const QString general = QStringLiteral("El sistema no pudo iniciar el programa.");
    QTest::newRow("permission") << E::FailedToStart << EACCES
                                << "Permiso denegado: el archivo no tiene permiso de ejecución.";
    QTest::newRow("missing") << E::FailedToStart << ENOENT << "No se encontró el archivo.";
    QTest::newRow("not executable")
        << E::FailedToStart << ENOEXEC << "El archivo no tiene un formato ejecutable.";
    QTest::newRow("too long") << E::FailedToStart << E2BIG
                              << "La lista de argumentos es demasiado larga.";
    // A code without a sentence of its own is shown as a number. It is filled in from ENOMEM, so
    // the row does not depend on the number a platform gives it.
    QTest::newRow("another code") << E::FailedToStart << ENOMEM
                                  << QStringLiteral("El sistema no pudo iniciar el programa "
                                                    "(error %1).")
                                         .arg(ENOMEM);
    QTest::newRow("no code") << E::FailedToStart << 0 << general;
    QTest::newRow("crashed") << E::Crashed << 0 << "El programa terminó de forma inesperada.";
    QTest::newRow("timed out") << E::Timedout << 0 << "El programa no respondió a tiempo.";
    QTest::newRow("read") << E::ReadError << 0 << "Falló la comunicación con el programa.";
    QTest::newRow("write") << E::WriteError << 0 << "Falló la comunicación con el programa.";
    // The code is set to EACCES on purpose. It must be ignored when the error is not
    // FailedToStart, so the general sentence is expected and not the one about permissions.
    QTest::newRow("unknown") << E::UnknownError << EACCES << general;
}

void LaunchFailureTest::descriptions() {
    QFETCH(QProcess::ProcessError, error);
    QFETCH(int, code);
    QFETCH(QString, expected);
    QCOMPARE(launchFailureDescription(error, code), expected);
}

void LaunchFailureTest::realStarts_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("exists");
    // The values in the rows are wrapped in qsizetype() because Qt Test requires the streamed type
    // to be exactly the column's type, and a plain 0 is an int.
    QTest::addColumn<qsizetype>("argumentSize");
    QTest::addColumn<int>("code");
    QTest::newRow("not marked executable")
        << QByteArray("#!/bin/sh\n") << false << true << qsizetype(0) << EACCES;
    QTest::newRow("missing") << QByteArray() << false << false << qsizetype(0) << ENOENT;
    // The file may be executed but has neither a "#!" line nor a known binary format, so the
    // system itself refuses it with ENOEXEC.
    QTest::newRow("no executable format")
        << QByteArray("\x01\x02 not a program") << true << true << qsizetype(0) << ENOEXEC;
    // One argument past the kernel's limit for a single string.
    QTest::newRow("argument too long")
        << QByteArray("#!/bin/sh\n") << true << true << qsizetype(1 << 20) << E2BIG;
}

void LaunchFailureTest::realStarts() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, executable);
    QFETCH(bool, exists);
    QFETCH(qsizetype, argumentSize);
    QFETCH(int, code);
    // Each row gets a folder of its own, removed at the end of the run. In the missing row nothing
    // is created in it, so the path is sure not to exist.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("yt-dlp"));
    if (exists) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closing writes the contents out and must come before the start: Linux can refuse to
        // execute a file still open for writing, with ETXTBSY instead of the expected code.
        file.close();
        // Leaves out every execute bit unless the row asks for one. With none set, EACCES is the
        // answer even when the test runs as root.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        QVERIFY(file.setPermissions(permissions));
    }
    QProcess process;
    process.setProgram(program);
    // The long row passes 1 << 20, which is 1,048,576 letters in a single argument.
    if (argumentSize > 0)
        process.setArguments({QString(argumentSize, u'a')});
    process.start();
    // The wait must come before the error is read, since a start can fail after start() has
    // returned. The expected result is false, and 30 seconds is just the upper bound for a slow
    // machine.
    QVERIFY(!process.waitForStarted(30000));
    QCOMPARE(process.error(), QProcess::FailedToStart);
    QCOMPARE(launchErrno(process.errorString()), code);
    // The overload that takes the process must reach the same sentence as the one given the error
    // and code by hand.
    QCOMPARE(launchFailureDescription(process),
             launchFailureDescription(QProcess::FailedToStart, code));
}

QTEST_GUILESS_MAIN(LaunchFailureTest)
#include "tst_launchfailure.moc"
