#pragma once

#include <QString>
#include <optional>

// What the engine reported about the best audio stream of a link.
struct MediaAnalysis {
    QString title;
    QString codec;                 // "NA" when the engine gave none
    QString container;             // empty when the engine gave none
    std::optional<double> bitrate; // kilobits per second

    bool operator==(const MediaAnalysis &) const = default;

    // "Opus", "AAC", "MP3", "Audio" for "NA", or the codec text itself.
    QString codecName() const;
    // codecName · "≈ N kbps" or "bitrate variable" · CONTAINER
    QString sourceDescription() const;
};
