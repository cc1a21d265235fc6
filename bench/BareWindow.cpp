// The floor for the program's start-up time and memory: a bare Qt Widgets window of the
// main window's size and place, titled with its caption and showing it once inside.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString caption = QString::fromUtf8("读取鼠标所在位置单词");
    QWidget window;
    window.setWindowTitle(caption);
    window.setGeometry(172, 123, 536, 341);
    QLabel label(caption, &window);
    label.move(48, 32);
    label.adjustSize();  // the whole caption, not the first 100 pixels of it
    window.show();
    return application.exec();
}
