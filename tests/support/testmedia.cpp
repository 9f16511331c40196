/*
 * Generates the suites' media by running ffmpeg, and reads media files back through ffprobe. Both
 * go through runTool, whose returned text becomes the result's error field, so an empty error
 * stands for success. The generated files share one temporary folder, and function-local statics
 * make each set once, on first use, keeping a failure for the rest of the process just as they
 * keep a success. Paths are filled in before ffmpeg has written anything, so callers must look at
 * ok() before using one.
 */
#include "testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs a tool to its end; returns its merged output when it failed, empty on success.
QString runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
                const QString &workingFolder = {}) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // Without an `output`, stderr is merged into stdout so that one read yields the message. With
    // one, the channels stay apart, so that a warning cannot end up inside the JSON the caller
    // parses.
    if (output == nullptr)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(30000))
        return program + QStringLiteral(" did not start: ") + process.errorString();
    // Generous: the machine may be busy with sanitized builds.
    if (!process.waitForFinished(180000)) {
        process.kill();
        // kill() only sends the signal; this wait lets the process end before QProcess is
        // destroyed.
        process.waitForFinished();
        return program + QStringLiteral(" did not finish");
    }
    const QByteArray out = process.readAllStandardOutput();
    // Handed over even when the tool fails below, so the caller must check the returned text
    // first.
    if (output != nullptr)
        *output = out;
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QByteArray err = output != nullptr ? process.readAllStandardError() : out;
        // The fixed prefix keeps the text non-empty when a failing tool printed nothing; an empty
        // text would read as success.
        return program + QStringLiteral(" failed: ") + QString::fromUtf8(err);
    }
    return {};
}

// ffmpeg's options for these files read best as its own command line; none holds a blank.
QStringList words(const char *line) {
    // Adjacent literals in the calls are joined by the blank that opens each one. An argument that
    // may hold a blank, such as a path, has to be appended as its own list item instead.
    return QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
}

// Both inputs last 4 s. At 15 frames a second, -g 15 puts a key frame at least once a second, and
// +faststart moves the index ahead of the media data.
QString makeProgressive(const QString &path) {
    return runTool(TestMedia::ffmpegPath(),
                   words("-hide_banner -nostdin -loglevel error -y"
                         " -f lavfi -i testsrc=size=320x240:rate=15:duration=4"
                         " -f lavfi -i sine=frequency=440:duration=4"
                         " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 15"
                         " -c:a aac -b:a 64k -movflags +faststart") +
                       QStringList{path});
}

// Mapping 0:v twice yields the two video sizes. At 10 frames a second, -g 10 gives a key frame
// each second, which matches the 1 s segments, and -sc_threshold 0 prevents extra ones at scene
// cuts. The adaptation sets hold a blank, so they bypass words(). The manifest name is relative,
// so the working folder decides where the output lands.
QString makeDash(const QString &folder) {
    // Short segments so the engine fetches several fragments per stream, as it would for a site.
    return runTool(TestMedia::ffmpegPath(),
                   words("-hide_banner -nostdin -loglevel error -y"
                         " -f lavfi -i testsrc=size=1280x720:rate=10:duration=3"
                         " -f lavfi -i sine=frequency=330:duration=3"
                         " -map 0:v -map 0:v -map 1:a"
                         " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -sc_threshold 0"
                         " -b:v:0 150k -s:v:0 1280x720 -b:v:1 60k -s:v:1 640x360"
                         " -c:a aac -b:a 96k"
                         " -f dash -seg_duration 1 -use_template 1 -use_timeline 1") +
                       QStringList{QStringLiteral("-adaptation_sets"),
                                   QStringLiteral("id=0,streams=v id=1,streams=a"),
                                   QStringLiteral("manifest.mpd")},
                   nullptr, folder);
}

// The one folder of this process's media, removed when the process ends.
QTemporaryDir &mediaRoot() {
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/pelorin-media-XXXXXX"));
    return root;
}

// The file takes 480 s x 44100 samples x 2 channels x 2 bytes = 84,672,000 bytes, plus the header.
MadeMedia makeLongWave() {
    MadeMedia made;
    QTemporaryDir &root = mediaRoot();
    if (!root.isValid()) {
        made.error = QStringLiteral("no temporary folder for the test media");
        return made;
    }
    made.path = root.filePath(QStringLiteral("long.wav"));
    const QString sine = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1")
                             .arg(TestMedia::longWaveSeconds);
    made.error =
        runTool(TestMedia::ffmpegPath(),
                words("-hide_banner -nostdin -loglevel error -y -f lavfi -i") + QStringList{sine} +
                    words("-ac 2 -c:a pcm_s16le") + QStringList{made.path});
    return made;
}

TestMedia makeAll() {
    QTemporaryDir &root = mediaRoot();
    TestMedia media;
    if (!root.isValid()) {
        media.error = QStringLiteral("no temporary folder for the test media");
        return media;
    }
    media.folder = root.path();
    media.progressive = root.filePath(QStringLiteral("progressive.mp4"));
    media.dashFolder = root.filePath(QStringLiteral("dash"));
    media.dashManifest = media.dashFolder + QStringLiteral("/manifest.mpd");
    if (!QDir().mkpath(media.dashFolder)) {
        media.error = QStringLiteral("cannot create ") + media.dashFolder;
        return media;
    }
    // The error field carries the state from step to step: the first failure skips the later steps
    // and keeps its own message.
    media.error = makeProgressive(media.progressive);
    if (media.ok())
        media.error = makeDash(media.dashFolder);
    if (media.ok() && !QFileInfo::exists(media.dashManifest))
        media.error = QStringLiteral("ffmpeg wrote no DASH manifest");
    return media;
}

// "96000" and 96000 both give 96000; a missing value or unreadable text gives 0.
int intOf(const QJsonValue &value) {
    // ffprobe writes bit rates as strings and heights as numbers.
    return value.isString() ? value.toString().toInt() : value.toInt();
}

} // namespace

const TestMedia &TestMedia::shared() {
    static const TestMedia media = makeAll();
    return media;
}

const MadeMedia &TestMedia::longWave() {
    static const MadeMedia made = makeLongWave();
    return made;
}

QString TestMedia::ffmpegPath() {
    return QStringLiteral("/usr/bin/ffmpeg");
}

QString TestMedia::ffprobePath() {
    return QStringLiteral("/usr/bin/ffprobe");
}

ProbedMedia probeMedia(const QString &path) {
    ProbedMedia probed;
    QByteArray json;
    probed.error =
        runTool(TestMedia::ffprobePath(),
                {"-v", "error", "-show_entries",
                 "format=format_name,duration:stream=codec_type,codec_name,height,bit_rate", "-of",
                 "json", path},
                &json);
    if (!probed.ok())
        return probed;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject format = root.value("format").toObject();
    probed.formatName = format.value("format_name").toString();
    // ffprobe writes the duration as text too; when it is missing, the empty string converts to 0.
    probed.duration = format.value("duration").toString().toDouble();
    for (const QJsonValue &value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        ProbedStream s{stream.value("codec_name").toString(), intOf(stream.value("height")),
                       intOf(stream.value("bit_rate"))};
        const QString type = stream.value("codec_type").toString();
        // Streams of other types, such as subtitles, are dropped; the two lists keep the file's
        // order.
        if (type == QLatin1String("video"))
            probed.video.append(s);
        else if (type == QLatin1String("audio"))
            probed.audio.append(s);
    }
    return probed;
}
