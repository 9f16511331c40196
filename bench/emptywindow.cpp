// The limit for start-up: a small Qt Widgets program with nothing behind its window, the same
// size as Pelorin's, holding a few labels, a text box, a combo box and a button.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ventana vacía"));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *title = new QLabel(QStringLiteral("Ventana vacía"));
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(27);
    title->setFont(font);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Una etiqueta")));
    layout->addWidget(new QLabel(QStringLiteral("Otra etiqueta")));
    auto *text = new QPlainTextEdit;
    text->setPlaceholderText(QStringLiteral("Pegá un texto"));
    layout->addWidget(text);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres")});
    layout->addWidget(combo);
    layout->addWidget(new QPushButton(QStringLiteral("Aceptar")));
    window.setCentralWidget(central);
    window.resize(900, 760);
    window.show();
    return app.exec();
}
