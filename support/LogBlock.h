#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Log lines gathered as UTF-8 to be handed on together: reading a line list
// logs a line per spectral line, and a signal per line costs more than the
// reading itself.
class LogBlock
{
public:
    void add(const QString &line);
    // The line EngineText::number(value) makes.
    void addNumber(double value);

    bool isEmpty() const { return ends.empty(); }
    int count() const { return static_cast<int>(ends.size()); }
    // Every line followed by a line feed.
    const QByteArray &text() const { return lines; }
    // Line i without its line feed; a line may hold line feeds of its own.
    QString line(int i) const;

private:
    void endLine();

    QByteArray lines;
    std::vector<qsizetype> ends; // just past each line's own line feed
};
