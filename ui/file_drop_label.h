#pragma once

// The two label kinds of the main window. Both only turn user input into
// signals; what a click, a drop or a new text leads to is decided by whoever
// connects to them.
//
// Both classes stay outside any namespace: the window's style sheet selects
// ClickableLabel by its meta-object class name, which a namespace would change.

#include <QLabel>

class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;

// The image area: shows the chosen image path, takes ".img" files dropped from
// the file manager, and announces every text it is given.
class FileDropLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FileDropLabel(QWidget *parent = nullptr);

public slots:
    // Hides QLabel::setText (which is not virtual) so that every caller that
    // holds a FileDropLabel, the form included, gets the announcement. It is
    // emitted on every call, also for an unchanged or empty text, after the
    // text is in place.
    void setText(const QString &text);

signals:
    void textChanged(const QString &text);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// A label that reports every mouse press as a click.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
