#include "ui/controls/mnemonic.h"

#include <QAbstractButton>
#include <QLabel>

QString withoutMnemonic(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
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
