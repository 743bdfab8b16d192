#include "MainWindow.h"

#include <QApplication>

#include <clocale>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // QApplication adopts the user's locale; the engine reads numbers with
    // atof, which must see "." as the decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    MainWindow window;
    window.show();
    return application.exec();
}
