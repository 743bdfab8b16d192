/*
 * Keeps the fields as UTF-8 text, converted from what the setters are given. Nothing is parsed or
 * checked here, so text that is no number is stored just the same and has to be judged elsewhere.
 */
#include "Settings.h"

// toStdString() is UTF-8 in Qt 6, so every path the user can pick survives
// the round trip to the engine.

Settings::Settings(QObject *parent) : QObject(parent) {}

void Settings::setCFalt(const QString &newCFalt) { cfalt = newCFalt.toStdString(); }
void Settings::setGammali(const QString &newgLI) { gammali = newgLI.toStdString(); }
void Settings::setGammagi(const QString &newgGI) { gammagi = newgGI.toStdString(); }
void Settings::setWsa(const QString &newWsa) { wsa = newWsa.toStdString(); }
void Settings::setWsz(const QString &newWsz) { wsz = newWsz.toStdString(); }
void Settings::setWsd(const QString &newWsd) { wsd = newWsd.toStdString(); }
void Settings::setSquare(const QString &newSquare) { square = newSquare.toStdString(); }
void Settings::setFile(const QString &newFile) { file = newFile.toStdString(); }
// Stored as given, with no unit conversion. The panels' code bypasses this setter and assigns the
// member directly, with text already prepared by temperatureText.
void Settings::setTemp(const QString &newTemp) { temp = newTemp.toStdString(); }
void Settings::setScaleFactor(const QString &newSF) { scaleFactor = newSF.toStdString(); }
void Settings::setOutFile(const QString &newFile) { outFile = newFile.toStdString(); }
void Settings::setDopplerTemp(const QString &newT) { dopplerTemp = newT.toStdString(); }
void Settings::setDopplerMass(const QString &newM) { dopplerMass = newM.toStdString(); }
