#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class Graph;
class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

// The frame around a Graph: a row of tool buttons above it, and the two
// operations a calculation panel needs (load a file, set the axis limits).
class DataGraph : public QWidget
{
    Q_OBJECT

public:
    // Starts an external program with its arguments, without a shell; false
    // when the program could not be started.
    using ProgramLauncher = std::function<bool(const QString &program, const QStringList &arguments)>;

    explicit DataGraph(QWidget *parent);

    void loadFile(QString fileName);
    void setLimits(double x1, double x2, double y1, double y2);
    void addToolWidget(QWidget *widget);

    // The desktop's program for opening a text file.
    static QString editorProgram();
    void setProgramLauncher(ProgramLauncher launcher);

    // The title written above the graph in an exported picture.
    void setCaption(const QString &text) { caption = text; }
    QString captionText() const { return caption; }
    // The file name, without suffix, first offered for the picture when the
    // graph shows no file of its own.
    void setExportName(const QString &name) { exportName = name; }

    Graph *graph;
    QToolButton *zoomButton;
    QToolButton *dimensionsButton;
    QToolButton *dataPointsButton;
    QHBoxLayout *toolLayout;

signals:
    void debugPanel(const QString &text);
    // "Export Graph..." wrote this file.
    void pictureWritten(const QString &fileName);

public slots:
    void graphDebug(const QString &text);
    void zoomInHandler(bool on);
    void zoomClicked();
    void displayDataPoints();
    void exportGraph();
    virtual void showMenu(const QPoint &pos) = 0;

protected:
    // Adds "Export Graph..." to a context menu; only the latest menu's entry is kept.
    void addExportEntry(QMenu &menu);

private:
    ProgramLauncher launchProgram;
    QString caption;
    QString exportName = QStringLiteral("graph");
    QAction *exportGraphAction = nullptr;
};
