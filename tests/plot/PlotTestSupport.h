#pragma once

#include "Graph.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Writes a file into the temporary directory and returns its path.
inline QString writeTextFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

// A spectrum file with the engine's header: x from 300 to 800 in steps of
// 100, y 2, 0, 10, 4, 7, 5 so the y range is 0 to 10.
inline QByteArray spectrum300To800()
{
    return "Lambda*[nm]*STP\n"
           "300        2\n"
           "400        0\n"
           "500        10\n"
           "600        4\n"
           "700        7\n"
           "800        5\n";
}

// A visible graph whose plot area is 400 x 250 pixels at (25, 10): painting
// happens, so a loaded file becomes plotted.
inline std::unique_ptr<Graph> shownGraph()
{
    auto graph = std::make_unique<Graph>(nullptr);
    graph->resize(435, 285);
    graph->show();
    if (!QTest::qWaitForWindowExposed(graph.get()))
        qFatal("graph window not exposed");
    return graph;
}
