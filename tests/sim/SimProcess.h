#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// Runs the built glimmerline-sim in a working directory and collects what it
// printed, for tests that look at the runner from the outside.
struct SimRun
{
    bool finished = false; // false when it crashed or hung
    int exitCode = -1;
    QStringList outLines;
    QString errText;       // the errors, without the notices below
    QStringList notices;   // a widened camera pixel, said once per run
};

inline SimRun runSim(const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(GLIMMERLINE_SIM_EXECUTABLE), arguments);
    SimRun run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.outLines = out.split(QLatin1Char('\n'));
    if (run.outLines.last().isEmpty())
        run.outLines.removeLast();
    const QStringList errLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (int i = 0; i < errLines.size(); ++i) {
        if (errLines[i].contains(QLatin1String(" is finer than the simulation grid: ")))
            run.notices << errLines[i];
        else
            run.errText += errLines[i] + (i + 1 < errLines.size() ? QStringLiteral("\n") : QString());
    }
    return run;
}

// Every file in a directory with its bytes, by name.
inline QMap<QString, QByteArray> filesIn(const QString &directory)
{
    QMap<QString, QByteArray> files;
    const QStringList names = QDir(directory).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(QDir(directory).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

inline QString examplePath(const char *name)
{
    return QStringLiteral(GLIMMERLINE_SOURCE_DIR "/examples/") + QString::fromLatin1(name);
}

// The options of a run from 300 to 400 nm on the given line list, without a
// temperature; tests add the temperatures they need.
inline QStringList rangeArguments(const QString &input)
{
    return {QStringLiteral("--input"),        input,
            QStringLiteral("--run-name"),     QStringLiteral("run1"),
            QStringLiteral("--begin"),        QStringLiteral("300"),
            QStringLiteral("--end"),          QStringLiteral("400"),
            QStringLiteral("--pixel-width"),  QStringLiteral("0.02"),
            QStringLiteral("--lorentzian"),   QStringLiteral("0.01"),
            QStringLiteral("--gaussian"),     QStringLiteral("0.02"),
            QStringLiteral("--square"),       QStringLiteral("0.02"),
            QStringLiteral("--scale-factor"), QStringLiteral("1")};
}

inline void writeTextFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The arguments with some options given other values, the others added at the end.
inline QStringList with(QStringList base, const QStringList &overrides)
{
    for (int i = 0; i + 1 < overrides.size(); i += 2) {
        const int at = base.indexOf(overrides[i]);
        if (at >= 0)
            base[at + 1] = overrides[i + 1];
        else
            base << overrides[i] << overrides[i + 1];
    }
    return base;
}
