/*
 * Creates QApplication before molvek, whose run supplies the exit code.
 */
#include "shell/molvek.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication a(argc, argv);
    molvek app;
    return app.run();
}
