#pragma once

#include "GraphExport.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Asks where to write a picture, in which format and at which size.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    using SaveFileChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &suggested,
                                                  const QString &filter)>;

    ExportDialog(QWidget *parent, const QString &title, const GraphExport::Settings &initial);

    GraphExport::Settings settings() const;

    // Asks for file, format and size, then writes the pictures; a failure
    // is shown in a warning box. Returns the file written, or an empty text.
    static QString exportPictures(QWidget *parent, const QString &title, const QString &suggestedFile,
                                  const std::vector<GraphExport::Picture> &pictures);
    void setSaveFileChooser(SaveFileChooser chooser);

    QLineEdit *fileEdit;
    QPushButton *browseButton;
    QComboBox *formatBox;
    QSpinBox *widthBox;
    QSpinBox *heightBox;
    QComboBox *pageBox;
    QCheckBox *landscapeBox;
    QDialogButtonBox *buttons;

private slots:
    void browse();
    void formatChosen();
    void updateButtons();

private:
    GraphExport::Format chosenFormat() const;
    void followSuffix(const QString &fileName);
    void updateSizeFields();

    SaveFileChooser chooseSaveFileName;
};
