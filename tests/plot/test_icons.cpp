/*
 * Checks that glimmerlineIcon prefers a readable picture in the working directory and otherwise
 * returns a built-in icon. QTest calls init and cleanup around each test and each data row, so
 * every run starts in an empty temporary directory and stray files cannot change the result.
 */
#include "Icons.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void builtInIconWithoutFile_data();
    void builtInIconWithoutFile();
    void fileInWorkingDirectoryWins();
    void unreadableFileFallsBackToBuiltIn();

private:
    QString originalDirectory;
    std::unique_ptr<QTemporaryDir> workDir;
};

void TestIcons::init()
{
    originalDirectory = QDir::currentPath();
    workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(workDir->path()));
}

void TestIcons::cleanup()
{
    // The process leaves the directory before reset deletes it, since some platforms refuse to
    // remove a current directory.
    QDir::setCurrent(originalDirectory);
    workDir.reset();
}

void TestIcons::builtInIconWithoutFile_data()
{
    QTest::addColumn<QString>("fileName");
    for (const char *name : {"zoomico.png", "zoomregico.png", "datapoints.png", "shiftico.png",
                             "calculationicon.bmp"})
        QTest::newRow(name) << QString(name);
}

void TestIcons::builtInIconWithoutFile()
{
    QFETCH(QString, fileName);
    const QIcon icon = glimmerlineIcon(fileName);
    QVERIFY(!icon.isNull());
    QVERIFY(!icon.pixmap(24, 24).isNull());
}

void TestIcons::fileInWorkingDirectoryWins()
{
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QVERIFY(red.save("zoomico.png"));

    const QImage shown = glimmerlineIcon("zoomico.png").pixmap(16, 16).toImage();
    QCOMPARE(shown.pixelColor(8, 8), QColor(255, 0, 0));
}

void TestIcons::unreadableFileFallsBackToBuiltIn()
{
    // The file exists but holds no image, so finding the name is not enough: the content has to
    // decode before it replaces the built-in icon.
    QFile broken("shiftico.png");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    const QIcon icon = glimmerlineIcon("shiftico.png");
    QVERIFY(!icon.isNull());
    QVERIFY(!icon.pixmap(24, 24).isNull());
}

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
