#include "app/my_designer.h"
#include "app/single_application.h"
#include "libs/configs.h"
#include "libs/path.h"
#include "platform/logger.h"
#include "platform/native_path.h"

#include <QString>

#include <cstdio>
#include <exception>

namespace {
constexpr char kLogModule[] = "main";
}

int main(int argc, char *argv[])
{
    logging::init();
    try {
        make_prj_path(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
        make_configs();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Tovrimex Downloader cannot start: %s\n", error.what());
        logging::shutdown();
        return 1;
    }

    try {
        logging::add_file_sink(native_path(prj_path().log()));
    } catch (const std::exception &error) {
        LOG_ERROR(QStringLiteral("Error catch! message:\r\n") + QString::fromUtf8(error.what()) + "\n");
        logging::shutdown();
        return 1;
    }
    LOG_INFO("Start Tovrimex burn");

    SingleApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    MyDesigner window;
    QApplication::setQuitOnLastWindowClosed(true);
    const int status = app.exec();
    logging::shutdown();
    return status;
}
