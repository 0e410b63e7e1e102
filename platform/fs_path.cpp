#include "platform/fs_path.h"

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
