#pragma once

// The built zorva-host run as a user runs it, and what it answered.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace hosttest {

struct Outcome
{
    int exitCode = -1; // -1 when the process crashed or did not end
    QString out;
    QString err;
};

inline QString zorvaHostPath()
{
    return qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + QStringLiteral("/bin/zorva-host");
}

// The test's environment with changes: "NAME=value" sets, a bare "NAME" removes.
inline QProcessEnvironment environmentWith(const QStringList &changes)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &change : changes) {
        const qsizetype eq = change.indexOf(QLatin1Char('='));
        if (eq < 0)
            environment.remove(change);
        else
            environment.insert(change.left(eq), change.mid(eq + 1));
    }
    return environment;
}

inline Outcome finished(QProcess &process)
{
    process.waitForFinished(180000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline Outcome zorvaHost(const QStringList &args, const QStringList &environment = {})
{
    QProcess process;
    process.setProcessEnvironment(environmentWith(environment));
    process.start(zorvaHostPath(), args);
    return finished(process);
}

} // namespace hosttest
