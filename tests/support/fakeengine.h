#pragma once

// The fake engine (tests/fakeengine/fakeengine.cpp) stands in for yt-dlp in manager suites.
// Link the suite with LIBS pelorin_fake_engine.
//
//   TestPlatform tp;
//   FakeEngine engine(tp.path("home"));        // scenario, run counter and record live here
//   engine.install(tp.path("search"));         // copied as "yt-dlp"; "--version" → 2023.03.04
//   engine.setScenario(R"(
//   [download]
//   out __PELORIN_PROGRESS__ 50.0%|1.00MiB/s|00:01
//   exit 0
//   )");
//   engine.apply(tp.platform());               // before the DownloadManager is built
//   ... engine.runs().at(0).arguments ...
//
// Scenario: sections "[name]" chosen by the arguments: "update" (--update-to), "version"
// (--version), "simulate" (--simulate), else "download". "[download #2]" plays only on the
// second download run (runs counted per section in "<scenario>.runs"); "[download ~text]" plays
// when some argument contains text. "#N" beats "~text" beats the plain section. Lines starting
// with '#' are comments. Without a matching section: "version" prints the version, all others
// print nothing and exit 0. Steps, one per line (TEXT takes \n \r \t \\ \xNN escapes):
//   out TEXT / err TEXT      a line to stdout / stderr (line feed added)
//   raw TEXT / rawerr TEXT   bytes without an added line feed
//   flush                    hand what stdout holds to the pipe now (sleep/exit do it too)
//   sleep MS                 flush, then pause
//   wait                     flush, then wait for a signal forever
//   exit N                   end with code N (the end of a section is "exit 0")
//   kill N                   flush, then raise signal N
//   onterm exit N | ignore | default   what SIGTERM does from now on
//   fill N [C]               N bytes of C (default 'a'), no line feed
//   longline N [C]           fill, then a line feed
//   flood N                  N progress marker lines going up to 100.0%
//   version                  print the version kept in the executable's trailer
//   setversion V             rewrite the executable (temp file + rename) so "--version" prints V
//   garbage TEXT             rewrite the executable as TEXT (temp file + rename), as an
//                            update that leaves something that does not run
//   touch PATH / write PATH TEXT       create a file (empty / with TEXT)
//   cat PATH                 copy a file's bytes to stdout
//   child PIDFILE [ignoreterm]   start a child (like ffmpeg) that sleeps a minute with its
//                            output on the null device, its id written to PIDFILE
//   readstdin                read standard input to its end, then print how many bytes came
// Each run's record also holds its process group and what its standard input is ("null",
// "pipe", "tty", "other").

#include "platform/platform.h"
#include "processes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTest>
#include <csignal>

#ifndef PELORIN_FAKE_ENGINE_PATH
#error "Link the suite with pelorin_fake_engine"
#endif

// One recorded run of the fake engine.
struct FakeRun {
    QString section; // "download", "simulate", "version" or "update"
    int run = 0;     // the how-many-th run of its section
    qint64 pid = 0;
    qint64 pgid = 0;
    QString stdinKind;     // "null", "pipe", "tty" or "other"
    QString program;       // argv[0]
    QStringList arguments; // argv[1..]
    QMap<QString, QString> environment;
};

class FakeEngine {
public:
    // The scenario, its run counter and the record are files in `folder`.
    explicit FakeEngine(const QString &folder)
        : m_scenario(folder + QStringLiteral("/fake-scenario.txt")),
          m_record(folder + QStringLiteral("/fake-record.jsonl")) {}

    static QString builtProgram() { return QStringLiteral(PELORIN_FAKE_ENGINE_PATH); }

    // Copies the program into `folder` as `name`, optionally with a version trailer; returns
    // the installed path, empty on failure.
    static QString install(const QString &folder, const QString &name = QStringLiteral("yt-dlp"),
                           const QString &version = {}) {
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        QFile::remove(path);
        QFile source(builtProgram());
        if (!source.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = source.readAll();
        if (!version.isEmpty()) {
            const QByteArray text = version.toUtf8();
            bytes += text + QByteArray::number(text.size()).rightJustified(8, '0') + "PFVTRL01";
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
        out.close();
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return path;
    }

    // The version an installed copy's "--version" prints (its trailer, else the default).
    static QString installedVersion(const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        if (bytes.size() < 16 || !bytes.endsWith("PFVTRL01"))
            return QStringLiteral("2023.03.04");
        const int length = bytes.mid(bytes.size() - 16, 8).toInt();
        return QString::fromUtf8(bytes.mid(bytes.size() - 16 - length, length));
    }

    // Replaces the scenario and forgets how many runs each section had.
    bool setScenario(const QString &text) const {
        QFile::remove(m_scenario + QStringLiteral(".runs"));
        QFile file(m_scenario);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(text.toUtf8()) >= 0;
    }

    // Points the engines started with this platform at this scenario and record.
    void apply(Platform &platform) const {
        platform.environment.insert(QStringLiteral("PELORIN_FAKE_SCENARIO"), m_scenario);
        platform.environment.insert(QStringLiteral("PELORIN_FAKE_RECORD"), m_record);
    }

    QList<FakeRun> runs() const {
        QList<FakeRun> result;
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.isEmpty())
                continue;
            FakeRun run;
            run.section = object.value(QStringLiteral("section")).toString();
            run.run = object.value(QStringLiteral("run")).toInt();
            run.pid = object.value(QStringLiteral("pid")).toInteger();
            run.pgid = object.value(QStringLiteral("pgid")).toInteger();
            run.stdinKind = object.value(QStringLiteral("stdin")).toString();
            const QJsonArray argv = object.value(QStringLiteral("argv")).toArray();
            for (qsizetype i = 0; i < argv.size(); ++i) {
                if (i == 0)
                    run.program = argv.at(i).toString();
                else
                    run.arguments.append(argv.at(i).toString());
            }
            const QJsonObject env = object.value(QStringLiteral("env")).toObject();
            for (auto it = env.begin(); it != env.end(); ++it)
                run.environment.insert(it.key(), it.value().toString());
            result.append(run);
        }
        return result;
    }

    // The recorded runs of one section.
    QList<FakeRun> runs(const QString &section) const {
        QList<FakeRun> result;
        for (const FakeRun &run : runs())
            if (run.section == section)
                result.append(run);
        return result;
    }

    // Ends every run of this engine that is still going and waits until each is reaped, then
    // lets the runs hear their end, so none outlives the case or is found leaking at exit.
    void endRuns(int timeoutMs = 20000) const {
        const auto running = [this] {
            QList<qint64> pids;
            for (const FakeRun &run : runs()) {
                if (!processReaped(run.pid))
                    pids.append(run.pid);
            }
            return pids;
        };
        for (qint64 pid : running())
            ::kill(pid_t(pid), SIGKILL);
        (void)QTest::qWaitFor([&] { return running().isEmpty(); }, timeoutMs);
        QTest::qWait(100);
    }

    QString scenarioPath() const { return m_scenario; }
    QString recordPath() const { return m_record; }

private:
    QString m_scenario;
    QString m_record;
};
