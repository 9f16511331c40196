/*
 * Derives the text styles from the application's font, or the system's fixed one for monospace,
 * read anew at each call so that a later font change shows in the next font asked for. The scaled
 * styles share one helper that holds the size floor; the headline goes through withWeight(), which
 * remembers the weights of the application's family.
 */
#include "ui/theme/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QtMath>
#include <climits>

namespace Theme {

namespace {

QFont scaled(qreal factor) {
    QFont font = QApplication::font();
    // Only the unit the font is sized in reads above zero, so the floor applies in that unit: 9 pt
    // at 0.8 gives 7.2 and is raised to 8.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(qMax(minimumPointSize, font.pointSizeF() * factor));
    } else if (font.pixelSize() > 0) {
        // A point is 1/72 inch; device-independent pixels are 1/96.
        const int least = qCeil(minimumPointSize * 96.0 / 72.0);
        // The floor of 8 pt is 10.67 px, rounded up to 11: 12 px at 0.75 gives 9 and becomes 11.
        font.setPixelSize(qMax(least, qRound(font.pixelSize() * factor)));
    }
    return font;
}

} // namespace

QFont bodyFont() {
    return QApplication::font();
}

QFont withWeight(QFont font, QFont::Weight weight) {
    // Only the application's family is looked at: its real name is known once the body font is.
    const QFont application = QApplication::font();
    if (font.family() != application.family()) {
        font.setWeight(weight);
        return font;
    }
    static QHash<QString, QList<int>> weightsOf;
    // Filled once per requested family name and kept for the run, so later calls skip the font
    // database.
    auto it = weightsOf.find(application.family());
    if (it == weightsOf.end()) {
        const QString family = QFontInfo(application).family();
        QList<int> weights;
        for (const QString &style : QFontDatabase::styles(family)) {
            const int w = QFontDatabase::weight(family, style);
            if (w > 0 && !weights.contains(w))
                weights.append(w);
        }
        it = weightsOf.insert(application.family(), weights);
    }
    // The face drawn is the one of nearest weight; on a tie the toolkit decides, so keep it.
    int nearest = weight;
    int best = INT_MAX;
    bool tie = false;
    // With weights 400 and 700, a request for 600 becomes 700; with 500 and 700 both lie 100 away,
    // and 600 is kept.
    for (int w : std::as_const(*it)) {
        const int distance = qAbs(w - int(weight));
        if (distance < best) {
            best = distance;
            nearest = w;
            tie = false;
        } else if (distance == best && w != nearest) {
            tie = true;
        }
    }
    font.setWeight(tie || it->isEmpty() ? weight : QFont::Weight(nearest));
    return font;
}

QFont headlineFont() {
    return withWeight(bodyFont(), QFont::DemiBold);
}

QFont subheadlineFont() {
    return scaled(0.9);
}
QFont calloutFont() {
    return scaled(0.95);
}
QFont captionFont() {
    return scaled(0.8);
}
QFont caption2Font() {
    return scaled(0.75);
}
QFont title2Font() {
    return scaled(1.3);
}

QFont titleFont() {
    QFont font = bodyFont();
    font.setPixelSize(27);
    font.setWeight(QFont::Bold);
    return font;
}

QFont monospaceFont(qreal pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    if (pixelSize > 0) {
        font.setPixelSize(qRound(pixelSize));
    } else {
        const QFont body = bodyFont();
        if (body.pointSizeF() > 0)
            font.setPointSizeF(body.pointSizeF());
        else if (body.pixelSize() > 0)
            font.setPixelSize(body.pixelSize());
    }
    return font;
}

} // namespace Theme
