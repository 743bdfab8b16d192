// Both programs answer --version with the one version the build carries,
// without needing a display or any other argument.

#include "GlimmerlineVersion.h"

#include <QProcess>
#include <QtTest>

class VersionTest : public QObject
{
    Q_OBJECT

private slots:
    void programsReportTheBuildVersion_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("desktop program") << QString(GLIMMERLINE_DESKTOP_EXECUTABLE) << "glimmerline";
        QTest::newRow("runner") << QString(GLIMMERLINE_SIM_EXECUTABLE) << "glimmerline-sim";
    }

    void programsReportTheBuildVersion()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display at all: the answer must come before any window exists.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(environment);
        process.start(program, {"--version"});
        QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 QString("%1 %2\n").arg(name, glimmerlineVersion));
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(glimmerlineVersion).hasMatch());
    }
};

QTEST_GUILESS_MAIN(VersionTest)
#include "test_version.moc"
