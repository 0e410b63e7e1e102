#include "platform/log_file_sink.h"

#include "platform/fs_path.h"

#include <QString>

LogFileSink::LogFileSink(const QString &folder, std::uint64_t limit)
    : LogFileSink(fs_path(folder), limit)
{
}
