/*
 * Joins log lines into one UTF-8 buffer and records where each ends, so a line is found by index
 * even when its text holds line feeds.
 */
#include "LogBlock.h"

#include "NumberText.h"

void LogBlock::add(const QString &line)
{
    lines += line.toUtf8();
    endLine();
}

void LogBlock::addNumber(double value)
{
    char text[NumberText::numberRoom];
    lines.append(text, NumberText::writeNumber(text, value) - text);
    endLine();
}

void LogBlock::endLine()
{
    lines += '\n';
    ends.push_back(lines.size());
}

QString LogBlock::line(int i) const
{
    const qsizetype start = i == 0 ? 0 : ends[static_cast<std::size_t>(i) - 1];
    const qsizetype end = ends[static_cast<std::size_t>(i)] - 1;
    return QString::fromUtf8(lines.constData() + start, end - start);
}
