#pragma once

#include <QObject>
#include <QString>
#include <string>

// The one record that carries the form's inputs to the engine. Members stay
// text exactly as typed; each stage parses what it needs when it needs it.
class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(QObject *parent = nullptr);

    std::string cfalt;
    std::string gammali;
    std::string gammagi;
    std::string wsa;
    std::string wsz;
    std::string wsd;
    std::string square;
    std::string temp;
    std::string file;
    std::string scaleFactor;
    std::string outFile;
    std::string dopplerTemp;
    std::string dopplerMass;

public slots:
    void setCFalt(const QString &newCFalt);
    void setGammali(const QString &newgLI);
    void setGammagi(const QString &newgGI);
    void setWsa(const QString &newWsa);
    void setWsz(const QString &newWsz);
    void setWsd(const QString &newWsd);
    void setSquare(const QString &newSquare);
    void setFile(const QString &newFile);
    void setTemp(const QString &newTemp);
    void setScaleFactor(const QString &newSF);
    void setOutFile(const QString &newFile);
    void setDopplerTemp(const QString &newT);
    void setDopplerMass(const QString &newM);
};
