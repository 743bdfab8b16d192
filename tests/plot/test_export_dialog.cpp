/*
 * Tests the export dialog through its widgets and the settings it returns, without ever showing
 * it. The main test is table driven: it types a name, optionally browses, optionally picks a
 * format, and then reads the settings. That order matters, because the last action decides how the
 * format and the file suffix follow each other.
 */
#include "ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using GraphExport::Format;
// Lets the enum be used as a test table column and be read back with QFETCH.
Q_DECLARE_METATYPE(GraphExport::Format)

class TestExportDialog : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        ExportDialog dialog(nullptr, "Export Graph", GraphExport::Settings{});
        const GraphExport::Settings chosen = dialog.settings();
        QCOMPARE(chosen.format, Format::Png);
        QCOMPARE(chosen.pixels, QSize(1600, 1000));
        QCOMPARE(chosen.page.id(), QPageSize::A4);
        QCOMPARE(chosen.orientation, QPageLayout::Landscape);
        // Nothing to save to yet.
        QVERIFY(!dialog.buttons->button(QDialogButtonBox::Save)->isEnabled());
    }

    void fileNameAndFormatFollowEachOther_data()
    {
        QTest::addColumn<QString>("typed");         // typed into the file field
        QTest::addColumn<QString>("browsed");       // returned by the file dialog, if used
        QTest::addColumn<int>("formatChoice");      // combo index chosen afterwards, -1 for none
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("typed PDF suffix") << "plots/run.pdf" << "" << -1 << Format::Pdf << "plots/run.pdf";
        // The suffix is recognised in any case but comes back in the format's lower-case spelling.
        QTest::newRow("typed SVG suffix") << "run.SVG" << "" << -1 << Format::Svg << "run.svg";
        QTest::newRow("no suffix gets the format's") << "run" << "" << -1 << Format::Png << "run.png";
        // Only a suffix that names a format is replaced. Here .v2 counts as part of the name, and
        // .png is added after it.
        QTest::newRow("other suffix is kept") << "run.v2" << "" << -1 << Format::Png << "run.v2.png";
        // Index 1 in the format box is SVG, and choosing it overrides the suffix typed before.
        QTest::newRow("format chosen replaces suffix") << "run.png" << "" << 1 << Format::Svg << "run.svg";
        QTest::newRow("browsed SVG") << "" << "/data/figure.svg" << -1 << Format::Svg << "/data/figure.svg";
        // The test looks for this row name, so both must be changed together.
        QTest::newRow("browse cancelled keeps the field") << "kept.pdf" << "" << -1 << Format::Pdf << "kept.pdf";
    }

    void fileNameAndFormatFollowEachOther()
    {
        QFETCH(QString, typed);
        QFETCH(QString, browsed);
        QFETCH(int, formatChoice);
        QFETCH(Format, format);
        QFETCH(QString, fileName);

        ExportDialog dialog(nullptr, "Export Graph", GraphExport::Settings{});
        QStringList offered;
        // Replaces the file dialog, which would otherwise wait for a user. It records what it was
        // offered and answers with the row's path, where an empty string means cancelled.
        dialog.setSaveFileChooser([&](QWidget *, const QString &, const QString &suggested, const QString &filter) {
            offered << suggested << filter;
            return browsed;
        });
        QTest::keyClicks(dialog.fileEdit, typed);
        // A cancelled browse has the same empty path as a row that never browses, so only the row
        // name tells them apart.
        if (!browsed.isEmpty() || QTest::currentDataTag() == QByteArray("browse cancelled keeps the field")) {
            dialog.browseButton->click();
            // Two entries mean exactly one call: the suggested name, then the filter.
            QCOMPARE(offered.size(), 2);
            QVERIFY(offered[1].contains("*.pdf"));
        }
        if (formatChoice >= 0)
            dialog.formatBox->setCurrentIndex(formatChoice);

        const GraphExport::Settings chosen = dialog.settings();
        QCOMPARE(chosen.format, format);
        QCOMPARE(chosen.fileName, fileName);
        const bool pdf = format == Format::Pdf;
        // The page applies to PDF only and the pixel size to the other formats, so exactly one of
        // the two boxes is enabled.
        QCOMPARE(dialog.pageBox->isEnabled(), pdf);
        QCOMPARE(dialog.widthBox->isEnabled(), !pdf);
        QVERIFY(dialog.buttons->button(QDialogButtonBox::Save)->isEnabled());
    }

    void pageAndSizeChoices()
    {
        ExportDialog dialog(nullptr, "Export Graph", GraphExport::Settings{});
        dialog.fileEdit->setText("a.pdf");
        // The page sizes are stored in the box as int item data, so the lookup needs the same
        // type.
        dialog.pageBox->setCurrentIndex(dialog.pageBox->findData(int(QPageSize::A3)));
        dialog.landscapeBox->setChecked(false);
        dialog.widthBox->setValue(800);
        dialog.heightBox->setValue(20); // below the smallest side
        const GraphExport::Settings chosen = dialog.settings();
        QCOMPARE(chosen.page.id(), QPageSize::A3);
        QCOMPARE(chosen.orientation, QPageLayout::Portrait);
        QCOMPARE(chosen.pixels, QSize(800, 20));
        // A spin box clamps values below its minimum, so the settings must report that minimum. It
        // is read from the box to keep the test independent of the number.
        dialog.heightBox->setValue(1);
        QCOMPARE(dialog.settings().pixels.height(), dialog.heightBox->minimum());
    }
};

QTEST_MAIN(TestExportDialog)
#include "test_export_dialog.moc"
