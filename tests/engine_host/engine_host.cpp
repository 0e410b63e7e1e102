// A process that holds a burn engine, for the tests of how the engine ends.
//
//   engine_host PROGRAM_PATH burn|scan|query
//
// PROGRAM_PATH fixes the base folder as argv[0] would. The host starts the
// operation, prints "busy" once the tool has been started (the tool's own
// scenario holds it there), then ends as soon as a line arrives on its
// standard input, leaving main() with the engine still busy.

#include "libs/chip_burn.h"
#include "libs/path.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    QCoreApplication app(argc, argv);
    make_prj_path(QString::fromLocal8Bit(argv[1]));
    const std::string mode = argv[2];
    {
        ChipBurn engine;
        if (mode == "burn")
            engine.burn_img(QStringLiteral("2:1-2"), std::nullopt, QStringLiteral("demo.img"));
        else if (mode == "query")
            engine.detect_uart_device_info(QStringLiteral("COM3"));
        std::printf("busy\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    }
    return 0;
}
