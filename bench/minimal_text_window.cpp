// A second floor for start-up and memory: the empty window of the utility's
// size with one line of text in the utility's font. Any window that shows
// text pays for loading the system's font configuration; this floor does too.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(533, 407);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    window.setFont(font);
    QLabel label(QStringLiteral("Text"), &window);
    label.move(16, 16);
    window.show();
    return QApplication::exec();
}
