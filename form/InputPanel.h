#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Settings;

// The settings form. Every field feeds the one settings record, so the
// record always mirrors what the user sees; the two temperatures are the
// exception and are written per panel by getCurrentSettings().
class InputPanel : public QDialog
{
    Q_OBJECT

public:
    InputPanel();
    ~InputPanel() override;

    QPushButton *runButton = nullptr;
    Settings *settings = nullptr;
    QLineEdit *wavenumberEdit = nullptr;
    QLineEdit *lorentzianEdit = nullptr;
    QLineEdit *gaussianEdit = nullptr;
    QLineEdit *beginningEdit = nullptr;
    QLineEdit *endingEdit = nullptr;
    QLineEdit *pixelWidthEdit = nullptr;
    QLineEdit *squareWidthEdit = nullptr;
    QLineEdit *temperatureEdit1 = nullptr;
    QLineEdit *temperatureEdit2 = nullptr;
    QLineEdit *temperatureEdit3 = nullptr;
    QLineEdit *temperatureEdit4 = nullptr;
    QLineEdit *dopplerTempEdit = nullptr;
    QLineEdit *dopplerMassEdit = nullptr;
    QLineEdit *scaleFactorEdit = nullptr;
    QRadioButton *eVButton = nullptr;
    QRadioButton *kelvinButton = nullptr;
    QLineEdit *inputFileEdit = nullptr;
    QLineEdit *runNameEdit = nullptr;

    // Modal dialogs go through these, so that tests can answer them without
    // a nested event loop. An empty name means the user cancelled.
    using FileNameChooser = std::function<QString(QWidget *parent, const QString &caption)>;
    using InformationBox =
        std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    FileNameChooser chooseOpenFileName;
    FileNameChooser chooseSaveFileName;
    InformationBox showInformation;

    Settings *getCurrentSettings(int panelNumber);
    // The Boltzmann temperature panel panelNumber will run at, as its
    // settings will hold it; nothing is logged.
    std::string panelTemperature(int panelNumber) const;
    bool inputsValid() const;
    // What is wrong with the first temperature field that holds text but no
    // positive number, naming the field; empty when every field is usable.
    // A blank field is usable: its panel is left out of the run.
    QString temperatureProblem() const;
    void loadDefaultSettings();
    void saveConfig(const QString &fileName);

public slots:
    void loadCustom();
    void saveAsDefault();
    void saveAsCustom();
    // The form lives in a dock and is never dismissed: Escape must not hide
    // it, or the run button would be gone until the next start.
    void reject() override {}

signals:
    void debugPanel(const QString &text);

private slots:
    void loadConfig(const QString &fileName);
    void selectFile();
    void selectOutFile();

private:
    std::unique_ptr<Settings> ownedSettings;

    QGroupBox *createApparatusGroup();
    QGroupBox *createWavelengthGroup();
    QGroupBox *createTemperatureGroup();
    QGroupBox *createDopplerGroup();
    QGroupBox *createFilesGroup();
    QGroupBox *createOtherGroup();
    void connectFieldsToSettings();
    void buildLayout(const QList<QGroupBox *> &groups);

    QLineEdit *temperatureEdit(int panelNumber) const;
    QList<QLineEdit *> configurationFields() const;
    void log(const char *method, const QString &message);
};
