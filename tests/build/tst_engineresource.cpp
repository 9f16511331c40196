// The engine resource the build packs, and engines of other years packed the same way: Python
// zip applications that start from bytecode, carry every file of their package, answer their
// version and pass for the engine's official zip release, so its own updater is willing to
// replace them. And the packer's --recompile, which the program runs on an updated engine.

#include "packedengines.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two minutes for each process before it is given up.
constexpr int runTimeoutMs = 120000;
const QString resource = QStringLiteral(PELORIN_ENGINE_RESOURCE_FILE);
const QString interpreter = QStringLiteral(PELORIN_ENGINE_PYTHON);
const QString packer = QStringLiteral(PELORIN_PACKER);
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
    // A program that reads its input gets end of file at once instead of waiting for the test's
    // terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Run result;
    result.finished = process.waitForFinished(runTimeoutMs);
    if (!result.finished)
        process.kill();
    // A crashed process has no exit code of its own; -1 makes it fail the checks for 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

// Python run with `folder` first on its module path, the way a zip application imports itself;
// the further arguments are sys.argv[2:].
Run python(const QString &folder, const QString &code, const QStringList &more = {}) {
    // After -c, sys.argv[0] is "-c" itself, so the folder is sys.argv[1]. It may also be a zip
    // file, which Python imports from in the same way. The snippets use sys without importing it
    // because this first line already does.
    return run(interpreter,
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("import sys; sys.path.insert(0, sys.argv[1])\n") + code,
                           folder} +
                   more);
}

// Empty parts are dropped, so the newline at the end of the output adds no entry. Where an empty
// line is itself an answer, the output has to be split without this.
QStringList lines(const QByteArray &output) {
    return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
}

// The entries of a zip file, one a line.
QStringList entriesOf(const QString &file) {
    // Read with Python's own zipfile. If the file cannot be read the list is empty, which then
    // fails the callers' comparisons.
    return lines(run(interpreter, {QStringLiteral("-c"),
                                   QStringLiteral("import sys, zipfile\n"
                                                  "for name in zipfile.ZipFile(sys.argv[1])"
                                                  ".namelist(): print(name)"),
                                   file})
                     .output);
}

// The __version__ of the yt_dlp package whose folder is `module`.
QString versionOf(const QString &module) {
    // The folder that holds the package goes on the module path, not the package folder itself, so
    // that `yt_dlp` can be imported by name. A failed run gives an empty string.
    return QString::fromUtf8(
               python(QFileInfo(module).path(),
                      QStringLiteral("from yt_dlp.version import __version__; print(__version__)"))
                   .output)
        .trimmed();
}

// Every engine row: the packed file and the package folder it was packed from.
void addEngineRows() {
    // Shared by the _data slots of the tests that run once for each engine. The row takes the
    // engine's name, which engineMissing() later looks up as the current data tag.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("module");
    for (const PackedEngine &engine : packedEngines)
        QTest::newRow(engine.name)
            << QString::fromUtf8(engine.file) << QString::fromUtf8(engine.module);
}

// Skips the current row when the build could not get its engine, saying why.
bool engineMissing() {
    // A non-empty `missing` is the reason the engine could not be had. qSkip() called as a
    // function records the skip but does not leave the test, so the caller has to return when this
    // is true.
    for (const PackedEngine &engine : packedEngines) {
        if (qstrcmp(engine.name, QTest::currentDataTag()) == 0 && *engine.missing) {
            QTest::qSkip(engine.missing, __FILE__, __LINE__);
            return true;
        }
    }
    return false;
}

// A copy of `engine` without its bytecode and with the official release's first line: the
// engine's zip as its own updater writes it.
bool writeOfficialZip(const QString &engine, const QString &target) {
    // The zip is written into memory behind the first line, so its offsets already count that line
    // and Python can both run the file and read it as an archive. Entries ending in .pyc are left
    // out and the others copied under the same names. The permissions are set afterwards because a
    // file made by open() is not executable.
    return python(QString(), QStringLiteral(R"(
import io, zipfile
source = zipfile.ZipFile(sys.argv[2])
out = io.BytesIO()
out.write(b'#!/usr/bin/env python3\n')
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for name in source.namelist():
        if not name.endswith('.pyc'):
            z.writestr(name, source.read(name))
open(sys.argv[3], 'wb').write(out.getvalue())
)"),
                  {engine, target})
                   .exitCode == 0 &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that cannot be opened reads as empty.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray firstLineOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readLine() : QByteArray();
}

} // namespace

// The tests up to readsItsSolverScripts() take a row for each packed engine, with its file and the
// package folder it came from. updaterAcceptsIt() has rows of its own with Debian's package added,
// and the packing and recompile tests make their engines in a temporary folder, so the built
// resource is only read.
class EngineResource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void isAnExecutablePythonZipApplication_data() { addEngineRows(); }
    void isAnExecutablePythonZipApplication();
    void holdsEveryFileAndBytecodeBesideEverySource_data() { addEngineRows(); }
    void holdsEveryFileAndBytecodeBesideEverySource();
    void keepsTheVersionRecord_data() { addEngineRows(); }
    void keepsTheVersionRecord();
    void startsFromBytecode_data() { addEngineRows(); }
    void startsFromBytecode();
    void answersItsVersion_data() { addEngineRows(); }
    void answersItsVersion();
    void reportsItselfAsTheZipRelease_data() { addEngineRows(); }
    void reportsItselfAsTheZipRelease();
    void readsItsSolverScripts_data() { addEngineRows(); }
    void readsItsSolverScripts();
    void updaterAcceptsIt_data();
    void updaterAcceptsIt();
    void packsOnlyAnEngineThatAnswers_data();
    void packsOnlyAnEngineThatAnswers();
    void recompileAddsBytecode();
    void recompileLeavesAFailureAsItWas_data();
    void recompileLeavesAFailureAsItWas();
};

// A skip here skips every test of the class. A missing resource is a failure instead, since the
// build is what makes it.
void EngineResource::initTestCase() {
    if (!QFileInfo(debianEngine).isExecutable())
        QSKIP("needs Debian's yt-dlp (scripts/install-deps.sh)");
    QVERIFY2(QFileInfo::exists(resource), qPrintable(resource));
}

void EngineResource::isAnExecutablePythonZipApplication() {
    QFETCH(QString, file);
    QFETCH(QString, module);
    if (engineMissing())
        return;
    QFile engine(file);
    QVERIFY2(engine.open(QIODevice::ReadOnly), qPrintable(file));
    // The first line must name the very interpreter the build used, as the system starts the file
    // with it.
    QCOMPARE(engine.readLine(), QByteArray("#!" + interpreter.toUtf8() + '\n'));
    // The User flags describe whoever runs the test and depend on that account, so they are masked
    // out. What is left must be exactly 0755: writable by the owner alone.
    QCOMPARE(engine.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

void EngineResource::holdsEveryFileAndBytecodeBesideEverySource() {
    QFETCH(QString, file);
    QFETCH(QString, module);
    if (engineMissing())
        return;
    const QStringList entries = entriesOf(file);
    // Python runs the __main__ at the root of a zip application. These three are checked by name
    // first, so a missing one is reported plainly before the long comparison.
    QVERIFY(entries.contains(u"__main__.py"));
    QVERIFY(entries.contains(u"__main__.pyc"));
    QVERIFY(entries.contains(u"yt_dlp/extractor/lazy_extractors.py"));
    // What the package folder holds, bytecode of its own aside, is what the archive holds.
    QStringList expected{QStringLiteral("__main__.py"), QStringLiteral("__main__.pyc")};
    // Names are taken relative to the package's parent, so they begin with the package folder as
    // they do in the archive: yt_dlp/version.py expects that entry and yt_dlp/version.pyc.
    const QDir parent = QFileInfo(module).dir();
    QDirIterator files(module, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString name = parent.relativeFilePath(files.next());
        if (name.contains(u"__pycache__") || name.endsWith(u".pyc"))
            continue;
        // Files that are not Python source are expected too, just without a bytecode partner.
        expected.append(name);
        if (name.endsWith(u".py"))
            expected.append(name + u'c');
    }
    QStringList found = entries;
    // Order in the archive does not matter. Comparing whole sorted lists also catches extra and
    // duplicate entries, which a search for each name would miss.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void EngineResource::keepsTheVersionRecord() {
    QFETCH(QString, file);
    QFETCH(QString, module);
    if (engineMissing())
        return;
    // Each field as repr, the package's record first and then the packed one's.
    const QString fields = QStringLiteral(R"(
import yt_dlp.version as record
for name in sorted(n for n in vars(record) if not n.startswith('__') or n == '__version__'):
    print(name, repr(getattr(record, name)))
)");
    // The same snippet runs against the unpacked package and against the archive, so the two
    // outputs differ only where the records do.
    const Run package = python(QFileInfo(module).path(), fields);
    const Run packed = python(file, fields);
    QVERIFY2(package.exitCode == 0, package.errors.constData());
    QVERIFY2(packed.exitCode == 0, packed.errors.constData());
    QStringList expected;
    for (const QString &line : lines(package.output)) {
        // A line is the field's name, a space and its repr, so the part before the first space is
        // the name. The two fields that packing sets are left out here and added below with their
        // fixed values.
        const QString name = line.section(u' ', 0, 0);
        if (name != u"VARIANT" && name != u"UPDATE_HINT")
            expected.append(line);
    }
    // A distribution's variant and update hint are None, whether the package had them or not.
    expected << QStringLiteral("VARIANT None") << QStringLiteral("UPDATE_HINT None");
    QStringList found = lines(packed.output);
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
}

void EngineResource::startsFromBytecode() {
    QFETCH(QString, file);
    QFETCH(QString, module);
    if (engineMissing())
        return;
    // zipimport names a module loaded from bytecode after its .pyc.
    const Run loaded = python(file, QStringLiteral(R"(
import yt_dlp, yt_dlp.YoutubeDL, yt_dlp.extractor.lazy_extractors
names = [m for m in sys.modules if m == 'yt_dlp' or m.startswith('yt_dlp.')]
files = [getattr(sys.modules[m], '__file__', None) for m in names]
print(len(names))
for f in files:
    if f and not f.endswith('.pyc'):
        print(f)
)"));
    QVERIFY2(loaded.exitCode == 0, loaded.errors.constData());
    const QStringList found = lines(loaded.output);
    QVERIFY(!found.isEmpty());
    // A fair number of modules must have been loaded, or the check for sources below would prove
    // little.
    QVERIFY2(found.first().toInt() > 20, qPrintable(found.first()));
    // One line means the count stands alone; further lines name the modules read from source, and
    // the failure message shows them.
    QVERIFY2(found.size() == 1, qPrintable(found.join(u'\n')));
}

void EngineResource::answersItsVersion() {
    QFETCH(QString, file);
    QFETCH(QString, module);
    if (engineMissing())
        return;
    const QString expected = versionOf(module);
    // An empty expectation would match an engine that printed nothing.
    QVERIFY(!expected.isEmpty());
    // The file is started directly, not through python(), so its first line and its permissions
    // are put to use as well.
    const Run version = run(file, {QStringLiteral("--version")});
    QVERIFY2(version.exitCode == 0, version.errors.constData());
    QCOMPARE(QString::fromUtf8(version.output).trimmed(), expected);
}

void EngineResource::reportsItselfAsTheZipRelease() {
    QFETCH(QString, file);
    QFETCH(QString, module);
    if (engineMissing())
        return;
    // With no link the engine prints its debug header and ends with an error.
    const Run verbose = run(file, {QStringLiteral("-v")});
    // The exit code is not checked, because this run is meant to end with an error; it only has to
    // end.
    QVERIFY(verbose.finished);
    // Both streams are joined, so the header is found whichever one it is printed to.
    const QString header = QString::fromUtf8(verbose.errors + verbose.output);
    const QString prefix = QStringLiteral("[debug] yt-dlp version ");
    const qsizetype start = header.indexOf(prefix);
    QVERIFY2(start >= 0, qPrintable(header));
    const QString line = header.mid(start, header.indexOf(u'\n', start) - start);
    // The @ before and the space after pin the whole version: "@2026.10.26 " does not match a
    // longer one such as 2026.10.26.1.
    QVERIFY2(line.contains(u'@' + versionOf(module) + u' '), qPrintable(line));
    QVERIFY2(line.endsWith(u" (zip)"), qPrintable(line));
}

void EngineResource::readsItsSolverScripts() {
    QFETCH(QString, file);
    QFETCH(QString, module);
    if (engineMissing())
        return;
    // The scripts are listed from the unpacked package, so the archive is asked for exactly the
    // ones its source had.
    const QString vendor = module + QStringLiteral("/extractor/youtube/jsc/_builtin/vendor");
    const QStringList scripts = QDir(vendor).entryList({QStringLiteral("*.js")}, QDir::Files);
    if (scripts.isEmpty())
        QSKIP("this engine has no challenge-solver scripts");
    // Read through the engine's own loader from inside the archive, with the digests it checks.
    const Run read = python(file, QStringLiteral(R"(
import hashlib
from yt_dlp.extractor.youtube.jsc._builtin.vendor import HASHES, load_script
for name in sys.argv[2:]:
    code = load_script(name)
    print(name, 'read' if code else 'missing',
          'matches' if code and hashlib.sha3_512(code.encode()).hexdigest() == HASHES.get(name)
          else 'differs')
)"),
                            scripts);
    QVERIFY2(read.exitCode == 0, read.errors.constData());
    QStringList expected;
    // The snippet answers in the order of its arguments, which is the order of this list, so no
    // sorting is needed. A script that loads but has another digest prints "read differs" and
    // fails.
    for (const QString &script : scripts)
        expected.append(script + QStringLiteral(" read matches"));
    QCOMPARE(lines(read.output), expected);
}

void EngineResource::updaterAcceptsIt_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("updatable");
    // An engine the build could not get has no row here, instead of a skipped one. The row for
    // Debian's package is there in any case.
    for (const PackedEngine &engine : packedEngines) {
        if (!*engine.missing)
            QTest::newRow(engine.name) << QString::fromUtf8(engine.file) << "zip" << true;
    }
    // Debian's own package is the contrast: the same question has to be able to say no.
    QTest::newRow("Debian's package") << debianPackageFolder << "debian" << false;
}

void EngineResource::updaterAcceptsIt() {
    QFETCH(QString, folder);
    QFETCH(QString, variant);
    QFETCH(bool, updatable);
    // Four answers, one a line: the variant detected, the reason for refusing an update, and the
    // two fields of the version record. None is printed as an empty line.
    const Run answer = python(folder, QStringLiteral(R"(
from yt_dlp.update import detect_variant, is_non_updateable
from yt_dlp.version import UPDATE_HINT, VARIANT
print(detect_variant())
print(is_non_updateable() or '')
print(VARIANT or '')
print(UPDATE_HINT or '')
)"));
    QVERIFY2(answer.exitCode == 0, answer.errors.constData());
    // Empty parts are kept, since they are answers: for an updatable engine the output is "zip"
    // and three empty lines, which split into five parts. lines() would drop them and shift the
    // positions.
    const QStringList found = QString::fromUtf8(answer.output).split(u'\n');
    QVERIFY(found.size() >= 4);
    QCOMPARE(found.at(0), variant);
    // The refusal reason is empty exactly when the updater goes on to replace the file.
    QCOMPARE(found.at(1).isEmpty(), updatable);
    // The record's own variant and update hint must be empty for an engine that may be replaced,
    // and both set for Debian's package.
    QCOMPARE(found.at(2).isEmpty(), updatable);
    QCOMPARE(found.at(3).isEmpty(), updatable);
}

void EngineResource::packsOnlyAnEngineThatAnswers_data() {
    // `main` is the text of the package's __main__.py, and `packed` tells whether the packer
    // should accept it.
    QTest::addColumn<QString>("main");
    QTest::addColumn<bool>("packed");
    QTest::newRow("answers its version")
        << "import sys\nfrom yt_dlp.version import __version__\nprint(__version__)\n"
        << true;
    // The version record written by the test has no ORIGIN, so the import fails at start.
    QTest::newRow("cannot import what it needs")
        << "from yt_dlp.version import ORIGIN\nprint(ORIGIN)\n"
        << false;
    // Starts and prints a version, but not the 2026.10.26 of the record, so an answer alone is not
    // enough.
    QTest::newRow("answers another version") << "print('2023.03.04')\n" << false;
}

void EngineResource::packsOnlyAnEngineThatAnswers() {
    QFETCH(QString, main);
    QFETCH(bool, packed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("yt_dlp")));
    // True only when every byte was taken; an empty text passes with 0 of 0. The file is closed
    // when the lambda returns, so the packer finds it complete.
    const auto write = [&dir](const QString &name, const QString &text) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
    };
    QVERIFY(write(QStringLiteral("yt_dlp/__init__.py"), QString()));
    QVERIFY(write(QStringLiteral("yt_dlp/__main__.py"), main));
    QVERIFY(write(QStringLiteral("yt_dlp/version.py"),
                  QStringLiteral("__version__ = '2026.10.26'\nVARIANT = 'debian'\n")));
    // The "out" folder does not exist yet; the accepted row passes only if the packer creates it.
    const QString output = dir.filePath(QStringLiteral("out/yt-dlp_macos"));

    const Run packing = run(interpreter, {packer, QStringLiteral("--source"),
                                          dir.filePath(QStringLiteral("yt_dlp")),
                                          QStringLiteral("--output"), output});
    QCOMPARE(packing.exitCode == 0, packed);
    QCOMPARE(QFileInfo::exists(output), packed);
    // Holds for both outcomes: the working file is gone after a success and after a refusal.
    QVERIFY(!QFileInfo::exists(output + QStringLiteral(".partial")));
    if (!packed)
        QVERIFY2(packing.errors.startsWith("pack-engine: the packed engine does not answer"),
                 packing.errors.constData());
}

void EngineResource::recompileAddsBytecode() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString engine = dir.filePath(QStringLiteral("yt-dlp_macos"));
    // Starts from the resource stripped of its bytecode, so whatever bytecode is found later was
    // put there by --recompile.
    QVERIFY(writeOfficialZip(resource, engine));
    // This line differs from the resource's own, so the comparison below shows that recompiling
    // keeps the engine's line and does not write the packer's.
    const QByteArray firstLine = firstLineOf(engine);

    // Here the packer is started as a program in its own right, not handed to the interpreter as
    // in the packing test.
    const Run recompiled = run(packer, {QStringLiteral("--recompile"), engine});
    QVERIFY2(recompiled.exitCode == 0, recompiled.errors.constData());

    QCOMPARE(firstLineOf(engine), firstLine);
    QVERIFY(QFileInfo(engine).isExecutable());
    QVERIFY(!QFileInfo::exists(engine + QStringLiteral(".partial")));
    const QStringList entries = entriesOf(engine);
    // The copy has all the resource's entries but the bytecode, so equal lists mean that exactly
    // the missing .pyc entries came back.
    QStringList expected;
    for (const QString &entry : entriesOf(resource))
        expected.append(entry);
    QStringList found = entries;
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
    // The interpreter is named because the copy's first line asks for whichever python3 is found
    // first, which may be another one.
    const Run version = run(interpreter, {engine, QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(QString::fromUtf8(version.output).trimmed(),
             QString::fromUtf8(run(resource, {QStringLiteral("--version")}).output).trimmed());
}

// Two ways to fail: at reading the archive, and at starting the engine.
void EngineResource::recompileLeavesAFailureAsItWas_data() {
    QTest::addColumn<bool>("zipApplication");
    QTest::newRow("not a zip") << false;
    // A zip application with a version record whose start fails.
    QTest::newRow("engine that does not start") << true;
}

void EngineResource::recompileLeavesAFailureAsItWas() {
    QFETCH(bool, zipApplication);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString engine = dir.filePath(QStringLiteral("yt-dlp_macos"));
    if (zipApplication) {
        // The archive is well formed and has a version, but its __main__ leaves with code 3, so
        // the failure comes only when the engine is started.
        QVERIFY(python(QString(), QStringLiteral(R"(
import zipfile
with zipfile.ZipFile(sys.argv[2], 'w') as z:
    z.writestr('__main__.py', 'raise SystemExit(3)\n')
    z.writestr('yt_dlp/version.py', "__version__ = '2026.10.26'\n")
)"),
                       {engine})
                    .exitCode == 0);
    } else {
        QFile file(engine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Would print a version if it were run, yet it is a shell script and no archive.
        file.write("#!/bin/sh\necho 2026.10.26\n");
    }
    // Taken after the block, once the file above is closed and its contents are written out.
    const QByteArray before = contentsOf(engine);

    const Run recompiled = run(packer, {QStringLiteral("--recompile"), engine});
    QVERIFY(recompiled.exitCode != 0);
    QVERIFY(recompiled.errors.startsWith("pack-engine: "));
    // The engine must be the same byte for byte, so that a failed recompile costs the user
    // nothing.
    QCOMPARE(contentsOf(engine), before);
    // Nothing else may be left in the folder either, such as a .partial file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("yt-dlp_macos")});
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(EngineResource)
#include "tst_engineresource.moc"
