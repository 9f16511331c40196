#include "models/mediaanalysis.h"

#include <cmath>

QString MediaAnalysis::codecName() const {
    const QString lower = codec.toLower();
    if (lower.contains(u"opus"))
        return QStringLiteral("Opus");
    if (lower.contains(u"mp4a") || lower.contains(u"aac"))
        return QStringLiteral("AAC");
    if (lower.contains(u"mp3"))
        return QStringLiteral("MP3");
    if (codec == u"NA")
        return QStringLiteral("Audio");
    return codec;
}

namespace {

QString bitrateText(std::optional<double> bitrate) {
    if (bitrate) {
        const double rounded = std::round(*bitrate); // halves away from zero
        // Converting a non-finite value or one outside 64 bits is undefined; such a figure says
        // nothing useful about the stream either, so it reads like a missing one.
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (std::isfinite(rounded) && rounded >= -limit && rounded < limit)
            return QStringLiteral("≈ %1 kbps").arg(static_cast<qint64>(rounded));
    }
    return QStringLiteral("bitrate variable");
}

} // namespace

QString MediaAnalysis::sourceDescription() const {
    const QString separator = QStringLiteral(" · ");
    return codecName() + separator + bitrateText(bitrate) + separator + container.toUpper();
}
