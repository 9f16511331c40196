#include "manager/outputprotocol.h"

#include "manager/downloadmanager.h"
#include "manager/failurereason.h"
#include "manager/playlist.h"
#include "manager/queuemodel.h"
#include "manager/visibletext.h"

#include <QStringBuilder>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <string_view>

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

// Position of `unit` in text[from, to), or -1. Qt 6.4's indexOf(QChar) goes through its
// general string search first, which costs more than scanning an engine line's few dozen code
// units, and it is called several times for every line.
qsizetype findUnit(QStringView text, char16_t unit, qsizetype from, qsizetype to) {
    const char16_t *const units = text.utf16();
    const char16_t *const found = std::find(units + from, units + to, unit);
    return found == units + to ? -1 : found - units;
}

// Position of an ASCII text in `text`, or -1. Qt's general search converts and hashes the
// needle on every call; finding its first character and comparing the rest is several times
// cheaper for these short needles, and this runs for every engine line.
qsizetype findAscii(QStringView text, QLatin1StringView needle) {
    const qsizetype lastStart = text.size() - needle.size();
    const char16_t first = needle.front().unicode();
    for (qsizetype from = 0; from <= lastStart;) {
        const qsizetype at = findUnit(text, first, from, lastStart + 1);
        if (at < 0)
            return -1;
        qsizetype i = 1;
        while (i < needle.size() && text[at + i] == QChar(needle[i]))
            ++i;
        if (i == needle.size())
            return at;
        from = at + 1;
    }
    return -1;
}

// The next '|'-separated field of `rest`, consuming it; nothing when no field is left.
std::optional<QStringView> nextField(std::optional<QStringView> &rest) {
    if (!rest)
        return std::nullopt;
    const QStringView text = *rest;
    const qsizetype bar = findUnit(text, u'|', 0, text.size());
    if (bar < 0) {
        rest.reset();
        return text;
    }
    rest = text.sliced(bar + 1);
    return text.first(bar);
}

} // namespace

double progressFraction(QStringView percentage) {
    // The number as ASCII without its '%' signs; any other character makes it no number.
    QVarLengthArray<char, 32> digits;
    for (QChar c : percentage.trimmed()) {
        if (c == u'%')
            continue;
        if (c.unicode() > 0x7f)
            return 0;
        digits.append(char(c.unicode()));
    }
    const char *first = digits.begin();
    const char *const last = digits.end();
    // from_chars reads the point as the decimal separator in every locale (and is many times
    // faster than QLocale); it only lacks the leading plus sign.
    if (last - first >= 2 && first[0] == '+' && first[1] != '-' && first[1] != '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::invalid_argument || end != last)
        return 0;
    if (error == std::errc::result_out_of_range) {
        // Beyond double's range: huge positive numbers are full, the rest empty.
        const bool negative = *first == '-';
        const char *exponent =
            std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent == last
                              ? std::string_view(first, last).starts_with("0.") || *first == '.'
                              : exponent + 1 != last && exponent[1] == '-';
        return negative || tiny ? 0 : 1;
    }
    value /= 100;
    // Written so that NaN ends at 0.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

namespace {

// JSON's one-letter escapes and the characters they stand for.
constexpr QStringView oneLetterEscapes = u"\"\\/bfnrt";
constexpr QStringView escapedCharacters = u"\"\\/\b\f\n\r\t";

// One hexadecimal digit's value, or -1.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A payload printed as JSON is decoded; one that is not a JSON string stands as printed.
QString payloadText(QStringView payload, qsizetype maxLength) {
    if (std::optional<QString> decoded = jsonString(payload, maxLength))
        return *std::move(decoded);
    QStringView text = payload.trimmed();
    if (maxLength >= 0 && text.size() > maxLength) {
        qsizetype cut = maxLength;
        if (text[cut - 1].isHighSurrogate())
            --cut;
        text = text.first(cut);
    }
    return text.toString();
}

void setProgress(QStringView payload, LineEffect &effect) {
    effect.kind = LineEffect::Kind::progress;
    std::optional<QStringView> rest = payload;
    effect.fraction = progressFraction(nextField(rest).value_or(QStringView()));
    effect.speed = trimSpacesAndTabs(nextField(rest).value_or(QStringView()));
    effect.eta = trimSpacesAndTabs(nextField(rest).value_or(QStringView()));
}

// The engine's post-processing statuses are single words; `line` starts after a marker.
QStringView afterStatus(QStringView line) {
    qsizetype end = 0;
    while (end < line.size() && line[end].unicode() < 0x80 && line[end].isLetter())
        ++end;
    return line.sliced(end);
}

// A line that starts with one of the markers. The engine prints post-processing markers without
// a line break (its metadata step before the download too), so what follows them is judged by
// its own start.
void applyMarkerLine(QStringView line, LineEffect &effect) {
    if (line.startsWith(progressMarker)) {
        setProgress(line.sliced(progressMarker.size()), effect);
    } else if (line.startsWith(titleMarker)) {
        effect.kind = LineEffect::Kind::title;
        effect.text = visibleText(payloadText(line.sliced(titleMarker.size()), titleLengthLimit));
    } else if (line.startsWith(fileMarker)) {
        effect.kind = LineEffect::Kind::file;
        effect.text = payloadText(line.sliced(fileMarker.size()), -1);
    } else if (line.startsWith(postMarker)) {
        QStringView rest = line;
        while (rest.startsWith(postMarker))
            rest = afterStatus(rest.sliced(postMarker.size()));
        effect.kind = LineEffect::Kind::post;
        if (rest.startsWith(progressMarker) || rest.startsWith(titleMarker) ||
            rest.startsWith(fileMarker))
            applyMarkerLine(rest, effect);
    }
}

} // namespace

std::optional<QString> jsonString(QStringView text, qsizetype maxLength) {
    text = text.trimmed();
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return std::nullopt;
    const QStringView body = text.sliced(1, text.size() - 2);
    QString out;
    const auto room = [&out, maxLength] { return maxLength < 0 || out.size() < maxLength; };
    const auto put = [&out, &room](char16_t unit) {
        if (room())
            out.append(QChar(unit));
    };
    // The whole literal is checked; only the kept part is built.
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'"' || c.unicode() < 0x20)
            return std::nullopt;
        if (c != u'\\') {
            put(c.unicode());
            continue;
        }
        if (++i >= body.size())
            return std::nullopt;
        if (const qsizetype at = oneLetterEscapes.indexOf(body[i]); at >= 0) {
            put(escapedCharacters[at].unicode());
            continue;
        }
        if (body[i] != u'u' || i + 4 >= body.size())
            return std::nullopt;
        char16_t unit = 0;
        for (int digit = 1; digit <= 4; ++digit) {
            const int value = hexValue(body[i + digit]);
            if (value < 0)
                return std::nullopt;
            unit = char16_t(unit * 16 + value);
        }
        i += 4;
        put(unit);
    }
    // A cut never leaves half of a surrogate pair.
    if (!out.isEmpty() && out.back().isHighSurrogate() && !room())
        out.chop(1);
    return out;
}

bool startsPostProcessing(QStringView pendingLine) {
    return pendingLine.startsWith(postMarker);
}

bool isMarkerLine(QStringView line) {
    return line.startsWith(QLatin1StringView("__PELORIN_"));
}

QString markerLogText(const LineEffect &effect) {
    switch (effect.kind) {
    case LineEffect::Kind::title:
        return QStringLiteral("Título: ") % effect.text % u'\n';
    case LineEffect::Kind::file:
        return QStringLiteral("Archivo: ") % visibleText(effect.text) % u'\n';
    case LineEffect::Kind::none:
    case LineEffect::Kind::progress:
    case LineEffect::Kind::post:
        break;
    }
    return {};
}

LineEffect lineEffect(QStringView line) {
    LineEffect effect;
    if (isMarkerLine(line)) {
        applyMarkerLine(line, effect);
        return effect;
    }
    // Both refusal texts hold "403", which has no other letter case: most lines stop there.
    effect.forbidden = findAscii(line, QLatin1StringView("403")) >= 0 &&
                       (line.contains(QLatin1StringView("HTTP Error 403"), Qt::CaseInsensitive) ||
                        line.contains(QLatin1StringView("403: Forbidden"), Qt::CaseInsensitive));
    if (std::any_of(std::begin(postTags), std::end(postTags),
                    [line](QLatin1StringView tag) { return line.startsWith(tag); }))
        effect.kind = LineEffect::Kind::post;
    return effect;
}

void DownloadManager::handlePartial(const QString &pending) {
    if (!m_running || m_running->isList || m_running->appliedPartialPost ||
        !startsPostProcessing(pending))
        return;
    // Before any progress this is the engine's metadata step, not the work on the file.
    const int row = m_queue->rowOf(m_running->job.id);
    if (row < 0 || !(m_queue->item(row).progress > 0))
        return;
    m_running->appliedPartialPost = true;
    updateItem(m_running->job.id, [](DownloadItem &item) {
        item.state = DownloadState::processing;
        item.progress = std::max(item.progress, 0.98);
    });
}

void DownloadManager::handle(const QString &line) {
    LineEffect effect = lineEffect(line);
    if (!isMarkerLine(line)) {
        if (m_running && failure::isErrorLine(line))
            m_logPositions.insert(m_running->job.id, m_log.droppedLength() + m_log.text().size());
        // Sized once by the string builder: `line + u'\n'` copies the line and then regrows it.
        appendLog(visibleText(line) % u'\n');
    } else if (const QString text = markerLogText(effect); !text.isEmpty()) {
        appendLog(text);
    }
    if (!m_running)
        return;
    if (playlist::isListLine(line))
        beginListing();
    if (m_running->isList)
        return;
    m_running->appliedPartialPost = false;
    if (failure::isReasonLine(line))
        m_running->trail.noteReasonLine(line);

    if (effect.forbidden)
        m_running->sawForbidden = true;
    const QUuid id = m_running->job.id;

    switch (effect.kind) {
    case LineEffect::Kind::none:
        return;
    case LineEffect::Kind::progress:
        updateItem(id, [&effect](DownloadItem &item) {
            item.state = DownloadState::downloading;
            item.progress = effect.fraction;
            // Most updates repeat one of the two texts; keep its buffer then.
            if (item.speed != effect.speed)
                item.speed = effect.speed.toString();
            if (item.eta != effect.eta)
                item.eta = effect.eta.toString();
        });
        return;
    case LineEffect::Kind::title:
        updateItem(id, [&effect](DownloadItem &item) { item.title = std::move(effect.text); });
        return;
    case LineEffect::Kind::file:
        m_running->trail.files.append(effect.text);
        updateItem(id, [&effect](DownloadItem &item) { item.outputPath = std::move(effect.text); });
        return;
    case LineEffect::Kind::post: {
        // Current engines print the metadata step's markers on lines of their own before any
        // progress; that step is not the work on the file.
        const int row = m_queue->rowOf(id);
        if (startsPostProcessing(line) && (row < 0 || !(m_queue->item(row).progress > 0)))
            return;
        updateItem(id, [](DownloadItem &item) {
            item.state = DownloadState::processing;
            item.progress = std::max(item.progress, 0.98);
        });
        return;
    }
    }
}
