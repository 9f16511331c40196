#include "manager/outputprotocol.h"

#include "manager/downloadmanager.h"

#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace {

using namespace OutputProtocol;

constexpr QLatin1StringView postTags[] = {QLatin1StringView("[Merger]"),
                                          QLatin1StringView("[ExtractAudio]"),
                                          QLatin1StringView("[VideoRemuxer]")};

// Spaces of every width and tabs; line breaks stay.
bool isSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t' ||
           (c.unicode() > 0x7f && c.category() == QChar::Separator_Space);
}

QStringView trimSpacesAndTabs(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// What follows the first occurrence of `marker`, or nothing when the line lacks it.
std::optional<QStringView> payload(QStringView line, QLatin1StringView marker) {
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    return line.sliced(at + marker.size());
}

// The next '|'-separated field of `rest`, consuming it; nothing when no field is left.
std::optional<QStringView> nextField(std::optional<QStringView> &rest) {
    if (!rest)
        return std::nullopt;
    const QStringView text = *rest;
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0) {
        rest.reset();
        return text;
    }
    rest = text.sliced(bar + 1);
    return text.first(bar);
}

} // namespace

double progressFraction(QStringView percentage) {
    const QStringView trimmed = percentage.trimmed();
    QVarLengthArray<QChar, 32> digits;
    for (QChar c : trimmed) {
        if (c != u'%')
            digits.append(c);
    }
    // The C locale reads the point as the decimal separator whatever the user's locale;
    // rejecting group separators keeps "1,5" from passing for a number.
    static const QLocale cLocale = [] {
        QLocale locale = QLocale::c();
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        return locale;
    }();
    bool ok = false;
    double value = cLocale.toDouble(QStringView(digits.constData(), digits.size()), &ok);
    // An overflow is reported as not ok with an infinite value: still a (huge) number.
    if (!ok && !std::isinf(value))
        value = 0;
    value /= 100;
    // Written so that NaN ends at 0.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

LineEffect lineEffect(QStringView line) {
    LineEffect effect;
    // Both refusal texts hold "403", which has no other letter case: most lines stop there.
    effect.forbidden = line.contains(QLatin1StringView("403")) &&
                       (line.contains(QLatin1StringView("HTTP Error 403"), Qt::CaseInsensitive) ||
                        line.contains(QLatin1StringView("403: Forbidden"), Qt::CaseInsensitive));

    if (auto progress = payload(line, progressMarker)) {
        effect.kind = LineEffect::Kind::progress;
        std::optional<QStringView> rest = progress;
        effect.fraction = progressFraction(nextField(rest).value_or(QStringView()));
        effect.speed = trimSpacesAndTabs(nextField(rest).value_or(QStringView()));
        effect.eta = trimSpacesAndTabs(nextField(rest).value_or(QStringView()));
    } else if (auto title = payload(line, titleMarker)) {
        effect.kind = LineEffect::Kind::title;
        effect.text = title->trimmed();
    } else if (auto file = payload(line, fileMarker)) {
        effect.kind = LineEffect::Kind::file;
        effect.text = file->trimmed();
    } else if (line.contains(postMarker) ||
               std::any_of(std::begin(postTags), std::end(postTags),
                           [line](QLatin1StringView tag) { return line.startsWith(tag); })) {
        effect.kind = LineEffect::Kind::post;
    }
    return effect;
}

void DownloadManager::handle(const QString &line) {
    appendLog(line + u'\n');
    if (!m_activeJob)
        return;

    const LineEffect effect = lineEffect(line);
    if (effect.forbidden)
        m_activeSawForbidden = true;

    switch (effect.kind) {
    case LineEffect::Kind::none:
        return;
    case LineEffect::Kind::progress:
        updateItem(m_activeJob->id, [&effect](DownloadItem &item) {
            item.state = DownloadState::downloading;
            item.progress = effect.fraction;
            item.speed = effect.speed.toString();
            item.eta = effect.eta.toString();
        });
        return;
    case LineEffect::Kind::title:
        updateItem(m_activeJob->id,
                   [&effect](DownloadItem &item) { item.title = effect.text.toString(); });
        return;
    case LineEffect::Kind::file:
        updateItem(m_activeJob->id,
                   [&effect](DownloadItem &item) { item.outputPath = effect.text.toString(); });
        return;
    case LineEffect::Kind::post:
        updateItem(m_activeJob->id, [](DownloadItem &item) {
            item.state = DownloadState::processing;
            item.progress = std::max(item.progress, 0.98);
        });
        return;
    }
}
