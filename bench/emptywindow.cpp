// The limit for start-up: a small Qt Widgets program with nothing behind its window, the same
// size as Pelorin's, holding a few labels, a text box, a combo box and a button. Like Pelorin,
// with PELORIN_EXIT_AFTER_FIRST_FRAME=1 it reports once its first frame is painted and quits.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

class FirstFrameReport final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Queued, so the report comes once this frame has been painted and flushed.
            QTimer::singleShot(0, this, [] {
                std::fputs("emptywindow: window shown\n", stderr);
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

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
    if (qEnvironmentVariable("PELORIN_EXIT_AFTER_FIRST_FRAME") == QLatin1String("1"))
        app.installEventFilter(new FirstFrameReport(&app));
    window.show();
    return app.exec();
}
