/*
 * Wraps a Graph in a row of tool buttons and turns clicks into calls on the graph, on an external
 * program or on the export dialog. Log text from the graph passes through graphDebug to the
 * frame's own debugPanel signal, which also reports a program that did not start. Setting limits,
 * showing the data points and exporting ask the graph's isPlotted() first and return without
 * effect before that.
 */
#include "DataGraph.h"

#include "ExportDialog.h"
#include "Graph.h"
#include "Icons.h"

#include <QAction>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProcess>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int leadingToolSpace = 25;
constexpr int trailingToolSpace = 10;

// Detached, so the editor outlives the frame: closing a shift window must
// not kill an editor that may hold the user's unsaved changes.
bool startDetached(const QString &program, const QStringList &arguments)
{
    // True means that the program was started, not that it managed to open the file.
    return QProcess::startDetached(program, arguments);
}

QToolButton *makeToolButton(QWidget *parent, const QString &iconFile, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setIcon(glimmerlineIcon(iconFile));
    button->setToolTip(toolTip);
    return button;
}

} // namespace

DataGraph::DataGraph(QWidget *parent)
    : QWidget(parent)
    , launchProgram(startDetached)
{
    // Passing this installs the layout on the frame. toolLayout has no parent until addLayout
    // nests it at the end.
    auto *frameLayout = new QVBoxLayout(this);
    toolLayout = new QHBoxLayout;
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->setSpacing(0);

    zoomButton = makeToolButton(this, QStringLiteral("zoomico.png"), QStringLiteral("Zoom In"));
    zoomButton->setCheckable(true);
    dimensionsButton = makeToolButton(this, QStringLiteral("zoomregico.png"),
                                      QStringLiteral("Original Dimensions"));
    dataPointsButton = makeToolButton(this, QStringLiteral("datapoints.png"),
                                      QStringLiteral("Show Data Points"));

    toolLayout->addSpacing(leadingToolSpace);
    toolLayout->addWidget(zoomButton, 0, Qt::AlignLeft);
    toolLayout->addWidget(dimensionsButton, 0);
    toolLayout->addWidget(dataPointsButton, 0);
    toolLayout->addSpacing(trailingToolSpace);
    // The stretch has to stay the last item of the row, because addToolWidget finds its place by
    // counting back from the end.
    toolLayout->addStretch(1);

    graph = new Graph(this);

    // The button is checkable, so clicked carries its new checked state, which zoomInHandler takes
    // as on or off.
    connect(zoomButton, &QToolButton::clicked, this, &DataGraph::zoomInHandler);
    connect(graph, &Graph::debugPanel, this, &DataGraph::graphDebug);
    connect(dimensionsButton, &QToolButton::clicked, graph, &Graph::restoreOriginal);
    connect(dataPointsButton, &QToolButton::clicked, this, &DataGraph::displayDataPoints);

    frameLayout->addLayout(toolLayout, 1);
    frameLayout->addWidget(graph, 1);
}

void DataGraph::loadFile(QString fileName)
{
    graph->loadFile(fileName);
}

void DataGraph::setLimits(double x1, double x2, double y1, double y2)
{
    // Limits given before anything is plotted are dropped, not kept for later.
    if (graph->isPlotted())
        graph->setLimits(x1, x2, y1, y2);
}

void DataGraph::addToolWidget(QWidget *widget)
{
    // This is the index of the closing stretch. The constructor leaves six items, so the first
    // added widget goes in at 5 and the stretch moves on to 6.
    toolLayout->insertWidget(toolLayout->count() - 1, widget, 0);
}

QString DataGraph::editorProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("notepad.exe");
#else
    return QStringLiteral("xdg-open");
#endif
}

void DataGraph::setProgramLauncher(ProgramLauncher launcher)
{
    launchProgram = std::move(launcher);
}

void DataGraph::graphDebug(const QString &text)
{
    emit debugPanel(text);
}

void DataGraph::zoomInHandler(bool on)
{
    graph->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    // Graph's press, move and release handlers treat a drag as a zoom only while this is set.
    graph->zoomEnabled = on;
}

void DataGraph::zoomClicked()
{
    zoomButton->setDown(!zoomButton->isDown());
}

void DataGraph::displayDataPoints()
{
    if (!graph->isPlotted())
        return;
    // An absolute path cannot be taken for an option or a URL by the opener,
    // whatever the run name starts with.
    const QString path = QFileInfo(graph->fileName).absoluteFilePath();
    const QString program = editorProgram();
    if (launchProgram(program, {path}))
        return;
    // The log line goes out first, as the warning box blocks until the user closes it.
    emit debugPanel(QStringLiteral("DataGraph::displayDataPoints() -> Could not start %1 to open %2")
                        .arg(program, path));
    QMessageBox::warning(this, QStringLiteral("Show Data Points"),
                         QStringLiteral("The data file\n%1\ncould not be opened: the program \"%2\" "
                                        "could not be started.")
                             .arg(path, program));
}

void DataGraph::exportGraph()
{
    if (!graph->isPlotted())
        return;
    const QString suggested =
        graph->fileName.isEmpty() ? exportName
                                  : QFileInfo(graph->fileName).dir().filePath(QFileInfo(graph->fileName).completeBaseName());
    const QString written =
        ExportDialog::exportPictures(this, QStringLiteral("Export Graph"), suggested, {{graph, caption}});
    // An empty text stands for a cancelled dialog or a failed write, and exportPictures has
    // already shown the failure.
    if (!written.isEmpty())
        emit pictureWritten(written);
}

void DataGraph::addExportEntry(QMenu &menu)
{
    // The action belongs to the frame, since adding it to a menu passes no ownership. Without this
    // delete, one more action would stay behind for each menu opened.
    delete exportGraphAction;
    exportGraphAction = new QAction(QStringLiteral("Export Graph..."), this);
    connect(exportGraphAction, &QAction::triggered, this, &DataGraph::exportGraph);
    exportGraphAction->setEnabled(graph->isPlotted());
    menu.addSeparator();
    menu.addAction(exportGraphAction);
}
