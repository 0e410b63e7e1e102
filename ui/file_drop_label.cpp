#include "ui/file_drop_label.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

FileDropLabel::FileDropLabel(QWidget *parent)
    : QLabel(parent)
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void FileDropLabel::setText(const QString &text)
{
    QLabel::setText(text);
    emit textChanged(text);
}

// Any button counts, and the press is kept here (neither passed to the base
// nor ignored) so that it does not travel on to the parent. Qt's default
// double-click handling calls this again, so a double click is two clicks.
void FileDropLabel::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

// Only whether the drag carries URLs is looked at: the names are judged on the
// drop, so a drag of files of any kind may enter.
void FileDropLabel::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (mime && mime->hasUrls())
        event->acceptProposedAction();
}

// Every dropped path that ends in ".img" (with case) is applied in the order of
// the drop, each one announced before the next is looked at; the last one stays
// shown. Whether the file exists is for the listener to find out. A URL that
// names no local file gives an empty path and so never matches.
void FileDropLabel::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime || !mime->hasUrls())
        return;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.endsWith(QStringLiteral(".img"), Qt::CaseSensitive)) {
            setText(path);
            event->acceptProposedAction();
        }
    }
}

ClickableLabel::ClickableLabel(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

void ClickableLabel::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}
