#include "ui/theme/backdrop.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <vector>

// The two ends lie a few levels apart, so a row of the wash is a handful of runs of one colour.
// Filled run by run it costs a fraction of a gradient brush, which works out every pixel and
// hands a fill that large to a pool of threads, started for the first frame.

namespace Backdrop {

QColor startColour(const QPalette &palette) {
    return palette.color(QPalette::Window);
}

QColor endColour(const QPalette &palette) {
    QColor accent = Theme::accent(palette);
    accent.setAlphaF(0.045f);
    return Theme::over(accent, startColour(palette));
}

namespace {

// `area` in device pixels, rounded out to whole ones.
QRect deviceArea(const QRect &area, qreal dpr) {
    return QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr)
        .toAlignedRect();
}

// A stretch of the blend's parameter t with one colour: from `from` up to the next one's.
struct Band {
    double from;
    QRgb colour;
};

int channel(int start, int end, double t) {
    return int(std::lround(start + (end - start) * t));
}

QRgb colourAt(const QColor &start, const QColor &end, double t) {
    return qRgb(channel(start.red(), end.red(), t), channel(start.green(), end.green(), t),
                channel(start.blue(), end.blue(), t));
}

// Where the rounded level of each channel steps, t in (0, 1), and the colour after each step.
std::vector<Band> bands(const QColor &start, const QColor &end) {
    std::vector<double> steps;
    for (const auto &[a, b] :
         {std::pair{start.red(), end.red()}, std::pair{start.green(), end.green()},
          std::pair{start.blue(), end.blue()}}) {
        const int levels = std::abs(b - a);
        for (int k = 0; k < levels; ++k)
            steps.push_back((k + 0.5) / levels);
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());

    std::vector<Band> result{{0.0, colourAt(start, end, 0.0)}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double next = i + 1 < steps.size() ? steps[i + 1] : 1.0;
        result.push_back({steps[i], colourAt(start, end, (steps[i] + next) / 2)});
    }
    return result;
}

// `area` of the wash whose bands are `wash`, the first of them holding the start colour.
QImage washImage(const QSize &window, const QRect &area, qreal devicePixelRatio,
                 const std::vector<Band> &wash) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QRect device = deviceArea(area, dpr);
    QImage result(device.size(), QImage::Format_RGB32);
    if (result.isNull())
        return result;
    result.setDevicePixelRatio(dpr);

    // t = (x·w + y·h) / (w² + h²) at each pixel's centre, in logical coordinates.
    const double w = window.width();
    const double h = window.height();
    const double lengthSquared = w * w + h * h;
    if (w <= 0 || h < 0 || lengthSquared <= 0) {
        result.fill(wash.front().colour);
        return result;
    }
    const int left = device.left();
    const int right = device.left() + device.width();
    for (int row = 0; row < device.height(); ++row) {
        const double y = (device.top() + row + 0.5) / dpr;
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(row));
        // The first device column whose centre lies at or past `t`.
        const auto columnOf = [&](double t) {
            const double x = (t * lengthSquared - y * h) / w;
            return std::clamp(int(std::ceil(x * dpr - 0.5)), left, right);
        };
        for (std::size_t i = 0; i < wash.size(); ++i) {
            const int from = i == 0 ? left : columnOf(wash[i].from);
            const int to = i + 1 < wash.size() ? columnOf(wash[i + 1].from) : right;
            if (to > from)
                std::fill(line + (from - left), line + (to - left), wash[i].colour);
        }
    }
    return result;
}

} // namespace

QImage image(const QSize &window, const QRect &area, qreal devicePixelRatio, const QColor &start,
             const QColor &end) {
    return washImage(window, area, devicePixelRatio, bands(start, end));
}

void paint(QPainter &painter, const QRect &area, const QSize &window, const QPalette &palette) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const std::vector<Band> wash = bands(startColour(palette), endColour(palette));
    // A strip at a time: a small image stays in the cache between its filling and its copy,
    // where one of the whole window would be new memory, faulted in page by page.
    constexpr int stripRows = 32;
    for (int y = area.top(); y <= area.bottom(); y += stripRows) {
        const QRect strip(area.left(), y, area.width(), std::min(stripRows, area.bottom() + 1 - y));
        painter.drawImage(QPointF(deviceArea(strip, dpr).topLeft()) / dpr,
                          washImage(window, strip, dpr, wash));
    }
}

} // namespace Backdrop
