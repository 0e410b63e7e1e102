#pragma once

#include "platform/win32.h"

#include <QApplication>
#include <QString>

// The program's application object. Only one copy may run at a time in a
// user's session: the constructor claims the named mutex "TovrimebBurn", and
// when another copy holds it already, it logs the fact, shows a warning box
// and ends the process with status 1. The destructor lets go of the mutex.
class SingleApplication : public QApplication
{
public:
    // `argc` and `argv` go unchanged to QApplication, which keeps referring
    // to them: both must outlive the object.
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    // The last net for an error that leaves an event's handling without
    // passing a handler boundary of ours (every slot and tick has one): it
    // goes to custom_excepthook like any other, and the event counts as not
    // handled.
    bool notify(QObject *receiver, QEvent *event) override;

    QString _id;
    win32::HANDLE _mutex = nullptr;
    win32::DWORD _lasterror = 0;
};
