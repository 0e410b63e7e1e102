#pragma once

// XvfbServer: an X server of a test's own, for tests that run the built
// program in a real window.
//
//     XvfbServer xvfb;
//     QVERIFY2(xvfb.start(), "Xvfb did not start");
//     environment.insert("DISPLAY", xvfb.display());

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

class XvfbServer
{
public:
    ~XvfbServer() { stop(); }

    // The server picks a free display itself and names it once it accepts
    // clients; false when it did not come up within `deadline_ms`.
    bool start(int deadline_ms = 30000)
    {
        server.setStandardErrorFile(QProcess::nullDevice());
        // -noreset: by default the server resets when its last client leaves
        // and refuses connections meanwhile, so a copy started right after
        // the previous one ended could find no display.
        server.start(QStringLiteral("Xvfb"),
                     {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"});
        QDeadlineTimer deadline(deadline_ms);
        while (!server.canReadLine() && !deadline.hasExpired() && server.state() != QProcess::NotRunning)
            server.waitForReadyRead(100);
        const QByteArray number = server.readLine().trimmed();
        if (number.isEmpty())
            return false;
        name = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }

    void stop(int deadline_ms = 30000)
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        if (!server.waitForFinished(deadline_ms))
            server.kill();
        server.waitForFinished(deadline_ms);
    }

    QString display() const { return name; }

private:
    QProcess server;
    QString name;
};
