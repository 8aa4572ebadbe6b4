// The floor for start-up and memory: one empty Qt Widgets window of the
// utility's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(533, 407);
    window.show();
    return QApplication::exec();
}
