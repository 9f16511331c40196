// The engine resource the build packs from Debian's yt_dlp package: a Python zip application
// that starts from bytecode, answers Debian's version and passes for the engine's official zip
// release, so its own updater is willing to replace it.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

constexpr int runTimeoutMs = 120000;
const QString resource = QStringLiteral(PELORIN_ENGINE_RESOURCE_FILE);
const QString interpreter = QStringLiteral(PELORIN_ENGINE_PYTHON);
const QString debianEngine = QStringLiteral("/usr/bin/yt-dlp");
const QString debianPackageFolder = QStringLiteral(PELORIN_ENGINE_SOURCE_PARENT);

struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

Run run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Run result;
    result.finished = process.waitForFinished(runTimeoutMs);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

// Python run with `folder` first on its module path, the way a zip application imports itself.
Run python(const QString &folder, const QString &code) {
    return run(interpreter,
               {QStringLiteral("-c"),
                QStringLiteral("import sys; sys.path.insert(0, sys.argv[1])\n") + code, folder});
}

QString debianVersion() {
    const Run version = run(debianEngine, {QStringLiteral("--version")});
    return version.exitCode == 0 ? QString::fromUtf8(version.output).trimmed() : QString();
}

} // namespace

class EngineResource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void isAnExecutablePythonZipApplication();
    void holdsBytecodeBesideEverySource();
    void startsFromBytecode();
    void answersDebiansVersion();
    void reportsItselfAsTheZipRelease();
    void updaterAcceptsIt_data();
    void updaterAcceptsIt();
};

void EngineResource::initTestCase() {
    if (!QFileInfo(debianEngine).isExecutable())
        QSKIP("needs Debian's yt-dlp (scripts/install-deps.sh)");
    QVERIFY2(QFileInfo::exists(resource), qPrintable(resource));
}

void EngineResource::isAnExecutablePythonZipApplication() {
    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine(), QByteArray("#!" + interpreter.toUtf8() + '\n'));
    QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

void EngineResource::holdsBytecodeBesideEverySource() {
    const Run names = run(interpreter, {QStringLiteral("-c"),
                                        QStringLiteral("import sys, zipfile\n"
                                                       "for name in zipfile.ZipFile(sys.argv[1])"
                                                       ".namelist(): print(name)"),
                                        resource});
    QCOMPARE(names.exitCode, 0);
    const QStringList entries = QString::fromUtf8(names.output).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(entries.contains(u"__main__.py"));
    QVERIFY(entries.contains(u"yt_dlp/__init__.py"));
    QVERIFY(entries.contains(u"yt_dlp/version.py"));
    QVERIFY(entries.contains(u"yt_dlp/extractor/lazy_extractors.py"));
    int sources = 0;
    for (const QString &entry : entries) {
        QVERIFY2(!entry.contains(u"__pycache__"), qPrintable(entry));
        if (entry.endsWith(u".py")) {
            ++sources;
            QVERIFY2(entries.contains(entry + u'c'), qPrintable(entry));
        }
    }
    QCOMPARE(entries.size(), 2 * sources);
}

void EngineResource::startsFromBytecode() {
    // zipimport names a module loaded from bytecode after its .pyc.
    const Run loaded = python(resource, QStringLiteral(R"(
import yt_dlp, yt_dlp.YoutubeDL, yt_dlp.extractor.lazy_extractors
names = [m for m in sys.modules if m == 'yt_dlp' or m.startswith('yt_dlp.')]
files = [getattr(sys.modules[m], '__file__', None) for m in names]
print(len(names))
for f in files:
    if f and not f.endswith('.pyc'):
        print(f)
)"));
    QVERIFY2(loaded.exitCode == 0, loaded.errors.constData());
    const QStringList lines = QString::fromUtf8(loaded.output).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.first().toInt() > 20, qPrintable(lines.first()));
    QVERIFY2(lines.size() == 1, qPrintable(lines.join(u'\n')));
}

void EngineResource::answersDebiansVersion() {
    const QString expected = debianVersion();
    QVERIFY(!expected.isEmpty());
    const Run version = run(resource, {QStringLiteral("--version")});
    QVERIFY2(version.exitCode == 0, version.errors.constData());
    QCOMPARE(QString::fromUtf8(version.output).trimmed(), expected);
}

void EngineResource::reportsItselfAsTheZipRelease() {
    // With no link the engine prints its debug header and ends with an error.
    const Run verbose = run(resource, {QStringLiteral("-v")});
    QVERIFY(verbose.finished);
    const QString header = QString::fromUtf8(verbose.errors + verbose.output);
    const QString prefix = QStringLiteral("[debug] yt-dlp version ");
    const qsizetype start = header.indexOf(prefix);
    QVERIFY2(start >= 0, qPrintable(header));
    const QString line = header.mid(start, header.indexOf(u'\n', start) - start);
    QVERIFY2(line.contains(u'@' + debianVersion() + u' '), qPrintable(line));
    QVERIFY2(line.endsWith(u" (zip)"), qPrintable(line));
}

void EngineResource::updaterAcceptsIt_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("updatable");
    // Debian's own package is the contrast: the same question has to be able to say no.
    QTest::newRow("bundled resource") << resource << "zip" << true;
    QTest::newRow("Debian's package") << debianPackageFolder << "debian" << false;
}

void EngineResource::updaterAcceptsIt() {
    QFETCH(QString, folder);
    QFETCH(QString, variant);
    QFETCH(bool, updatable);
    const Run answer = python(folder, QStringLiteral(R"(
from yt_dlp.update import detect_variant, is_non_updateable
from yt_dlp.version import UPDATE_HINT, VARIANT
print(detect_variant())
print(is_non_updateable() or '')
print(VARIANT or '')
print(UPDATE_HINT or '')
)"));
    QVERIFY2(answer.exitCode == 0, answer.errors.constData());
    const QStringList lines = QString::fromUtf8(answer.output).split(u'\n');
    QVERIFY(lines.size() >= 4);
    QCOMPARE(lines.at(0), variant);
    // The refusal reason is empty exactly when the updater goes on to replace the file.
    QCOMPARE(lines.at(1).isEmpty(), updatable);
    QCOMPARE(lines.at(2).isEmpty(), updatable);
    QCOMPARE(lines.at(3).isEmpty(), updatable);
}

QTEST_GUILESS_MAIN(EngineResource)
#include "tst_engineresource.moc"
