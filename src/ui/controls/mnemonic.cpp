/*
 * Puts texts with "&" marks on buttons and labels and gives the accessible names the same text
 * without the marks; titleField() names a field through a zero-size label instead.
 */
#include "ui/controls/mnemonic.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>

namespace {

class FieldTitle final : public QLabel {
public:
    FieldTitle(QWidget *field, const QString &title) : QLabel(title, field->parentWidget()) {
        setBuddy(field);
        // With no size there is nothing to paint, yet the label can still count as visible along
        // with its field.
        setFixedSize(0, 0);
        setVisible(field->isVisibleTo(parentWidget()));
        field->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == buddy() &&
            (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
            setVisible(buddy()->isVisibleTo(parentWidget()));
        return false;
    }
};

} // namespace

QString withoutMnemonic(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&Enlaces" gives "Enlaces" and "a&&b" gives "a&b": the mark is skipped and the character
        // after it kept unseen. A lone "&" at the very end stays.
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

void setMnemonicText(QAbstractButton *button, const QString &text) {
    button->setText(text);
    button->setAccessibleName(withoutMnemonic(text));
}

void labelField(QLabel *label, const QString &text, QWidget *field) {
    label->setText(text);
    label->setBuddy(field);
    if (field)
        field->setAccessibleName(withoutMnemonic(text));
}

void titleField(QWidget *field, const QString &title) {
    field->setAccessibleName(title);
    new FieldTitle(field, title);
}
