#include "platform/native_path.h"

QString native_path(const QString &path)
{
    // Off Windows a backslash is part of a folder's or a file's name, so it
    // must reach the file system as it is.
    return path;
}

std::filesystem::path fs_path(const QString &path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    // Bytes as the local 8-bit encoding gives them, so that a name that is not
    // valid UTF-8 still reaches the same file.
    const QByteArray encoded = path.toLocal8Bit();
    return std::filesystem::path(std::string(encoded.constData(), size_t(encoded.size())));
#endif
}
