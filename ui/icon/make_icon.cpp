// Draws the window icon at every size a desktop asks for and writes it as one
// icon file: make_icon OUTPUT. The build runs it to put ui/icon.ico beside
// the program.

#include "ui/icon/ico_file.h"
#include "ui/icon/icon_picture.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    QList<QImage> pictures;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        pictures.append(icon_picture(size));
    const QByteArray icon = ico_file(pictures);
    if (icon.isEmpty()) {
        std::fprintf(stderr, "make_icon: the pictures do not fit an icon file\n");
        return 1;
    }

    QDir().mkpath(QFileInfo(output).path());
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(icon) != icon.size() || !file.commit()) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
