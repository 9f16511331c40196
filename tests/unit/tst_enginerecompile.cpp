// How the packer is run on an updated engine: with the interpreter its first line names.

#include "manager/enginerecompile.h"

#include <QTest>

class EngineRecompileTest : public QObject {
    Q_OBJECT
private slots:
    void command_data();
    void command();
};

void EngineRecompileTest::command_data() {
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("program"); // empty: no command
    QTest::addColumn<QStringList>("arguments");

    // What follows the interpreter in each command: the script, its option and the engine. The two
    // paths must equal those command() passes in.
    const QStringList tail{"/r/pack-engine.py", "--recompile", "/e/yt-dlp_macos"};
    QTest::newRow("an interpreter by its path") << "#!/usr/bin/python3"
                                                << "/usr/bin/python3" << tail;
    // The interpreter's own argument goes before the script, otherwise env would try to run the
    // script itself.
    QTest::newRow("through env, one argument") << "#!/usr/bin/env python3"
                                               << "/usr/bin/env" << QStringList{"python3"} + tail;
    // Blanks after the marker and at the end, including the carriage return, are dropped. The
    // program ends at the first blank, and the rest stays one argument with its inner double
    // space, as Linux passes it.
    QTest::newRow("the rest of the line is one argument")
        << "#! /usr/bin/env  python3 -X  dev \r"
        << "/usr/bin/env" << QStringList{"python3 -X  dev"} + tail;
    // These bytes do not start with #!, so no command is built.
    QTest::newRow("no interpreter line") << "PK\x03\x04"
                                         << "" << QStringList{};
    QTest::newRow("an empty interpreter") << "#!   "
                                          << "" << QStringList{};
    QTest::newRow("an empty file") << ""
                                   << "" << QStringList{};
}

void EngineRecompileTest::command() {
    QFETCH(QString, firstLine);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const std::optional<RecompileCommand> command = recompileCommand(
        firstLine, QStringLiteral("/r/pack-engine.py"), QStringLiteral("/e/yt-dlp_macos"));
    // An empty program column stands for nullopt; the arguments of such rows are never compared.
    QCOMPARE(command.has_value(), !program.isEmpty());
    if (command) {
        QCOMPARE(command->program, program);
        QCOMPARE(command->arguments, arguments);
    }
}

QTEST_GUILESS_MAIN(EngineRecompileTest)
#include "tst_enginerecompile.moc"
