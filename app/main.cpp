#include "GlimmerlineVersion.h"
#include "HeapReuse.h"
#include "MainWindow.h"

#include <QApplication>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before the application object exists, so that it works
    // without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("glimmerline %s\n", glimmerlineVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: glimmerline [--help] [--version]\n"
                        "Simulates emission spectra at up to four temperatures and fits measured ones,\n"
                        "in a window. glimmerline-sim runs the same simulation without a display.\n\n"
                        "  -h, --help  Show this help and exit.\n"
                        "  --version   Show the version and exit.\n");
            return 0;
        }
    }

    HeapReuse::keepFreedMemory();
    QApplication application(argc, argv);
    // QApplication adopts the user's locale; the engine reads numbers with
    // atof, which must see "." as the decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    // Past a file size limit a write should fail and be reported, not kill
    // the process with a half-written file.
    std::signal(SIGXFSZ, SIG_IGN);
    MainWindow window;
    window.show();
    return application.exec();
}
