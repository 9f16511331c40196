#pragma once

// Small media files that Debian's ffmpeg makes once per test process, in a temporary folder
// that lives until the process ends:
//   progressive  a 4 s MP4, 320x240 H.264 with AAC audio, moov atom first
//   dash         a static DASH presentation: video at 1280x720 and 640x360 (tiny bitrates,
//                one adaptation set) and one audio stream, AAC-LC 96 kbit/s, in another;
//                `dashManifest` is its manifest, the segments sit beside it
// Making them takes a few seconds. longWave() is made apart, on its first call, since only
// conversion cases need it.

#include <QList>
#include <QString>

// One file made on demand: its path, or what went wrong.
struct MadeMedia {
    QString path;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

struct TestMedia {
    QString folder;
    QString progressive;
    QString dashFolder;
    QString dashManifest;
    // Empty when everything was made; otherwise what went wrong, with ffmpeg's own words.
    QString error;

    bool ok() const { return error.isEmpty(); }

    // The files of this process, made on the first call.
    static const TestMedia &shared();

    // Eight minutes of a stereo 44.1 kHz sine as 16-bit PCM WAV (about 85 MB, on disk only):
    // converting it to MP3 keeps ffmpeg busy for seconds, long enough to watch and cancel.
    static const MadeMedia &longWave();
    static constexpr int longWaveSeconds = 480;

    // Where ffmpeg is expected: Debian's package.
    static QString ffmpegPath();
    static QString ffprobePath();
};

// What ffprobe says of one stream of a media file; fields stay empty when it has no such stream.
struct ProbedStream {
    QString codecName;
    int height = 0;
    int bitRate = 0; // bit/s, 0 when not reported
};

struct ProbedMedia {
    QString error; // empty when ffprobe read the file
    bool ok() const { return error.isEmpty(); }
    QString formatName;
    double duration = 0; // seconds, 0 when not reported
    QList<ProbedStream> video;
    QList<ProbedStream> audio;
};

ProbedMedia probeMedia(const QString &path);
