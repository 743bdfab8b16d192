/*
 * Loads a molecular line list from an SQLite file and turns its distinct rows into Line values
 * sorted by air wavelength. readLineDatabase checks the file's first bytes, then passes one
 * DatabaseReader first to readLines, which checks the tables and joins lines to their upper
 * states, and then to readMetadata, which adds species and source. SQLite errors and bad contents
 * alike end in DatabaseReader::fail, whose exception leaves no partial result behind.
 */
#include "LineDatabase.h"

#include "AirWavelength.h"
#include "ModelError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace Fit {
namespace {

struct CloseDatabase
{
    void operator()(sqlite3 *database) const { sqlite3_close(database); }
};
struct FinalizeStatement
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Order matters here as well as spelling: lineOfRow picks the names for its messages by position,
// so both lists must run parallel to the Column enumeration.
const QStringList lineColumns{"wavenumber", "A", "branch", "upper_state"};
const QStringList stateColumns{"id", "E_v", "E_J", "J", "v", "component"};

// Column names come from the file itself and cannot be bound as parameters, so they are quoted as
// SQL identifiers with inner quotes doubled: a"b becomes "a""b".
QByteArray quoted(const QString &identifier)
{
    return '"' + identifier.toUtf8().replace('"', "\"\"") + '"';
}

// Owns the connection and turns SQLite failures into exceptions. A Statement from prepare must be
// destroyed before the reader, because sqlite3_close refuses to close a connection that still has
// open statements.
class DatabaseReader
{
public:
    explicit DatabaseReader(const QString &fileName) : name(QFileInfo(fileName).fileName())
    {
        sqlite3 *opened = nullptr;
        const int status = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
        // Ownership is taken before the status is tested: a failed open usually still hands back a
        // handle, which has to be closed and from which message() reads the reason.
        database.reset(opened);
        if (status != SQLITE_OK)
            fail(QStringLiteral("cannot be opened: %1").arg(message()));
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw InputError(QStringLiteral("The line database %1 %2").arg(name, what).toStdString());
    }

    Statement prepare(const QByteArray &sql) const
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(database.get(), sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            fail(QStringLiteral("cannot be read: %1").arg(message()));
        }
        return Statement(statement);
    }

    // Steps a statement; false at its end, and a failure on an error.
    bool step(sqlite3_stmt *statement) const
    {
        const int status = sqlite3_step(statement);
        if (status == SQLITE_ROW)
            return true;
        // Whatever is neither a row nor the regular end, such as a locked or damaged file, must
        // throw; otherwise a table read halfway would pass for a complete one.
        if (status != SQLITE_DONE)
            fail(QStringLiteral("cannot be read: %1").arg(message()));
        return false;
    }

    // The columns of a table; empty when there is no such table.
    QStringList columnsOf(const QString &table) const
    {
        const Statement statement = prepare("PRAGMA table_info(" + quoted(table) + ")");
        QStringList columns;
        while (step(statement.get()))
            columns << text(statement.get(), 1);
        return columns;
    }

    // Returns the table's full column list, not just the required names, because readLines also
    // groups by the additional columns.
    QStringList require(const QString &table, const QStringList &columns) const
    {
        const QStringList present = columnsOf(table);
        if (present.isEmpty())
            fail(QStringLiteral("has no table %1").arg(table));
        for (const QString &column : columns)
            if (!present.contains(column))
                fail(QStringLiteral("has no column %1 in its table %2").arg(column, table));
        return present;
    }

    qint64 count(const QByteArray &sql) const
    {
        const Statement statement = prepare(sql);
        return step(statement.get()) ? sqlite3_column_int64(statement.get(), 0) : 0;
    }

    static QString text(sqlite3_stmt *statement, int column)
    {
        // SQLite owns this buffer and may free it at the next step, so the text is copied at once.
        // NULL becomes an empty string.
        const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return chars ? QString::fromUtf8(chars) : QString();
    }

    const QString name;

private:
    QString message() const { return QString::fromUtf8(sqlite3_errmsg(database.get())); }

    std::unique_ptr<sqlite3, CloseDatabase> database;
};

bool isNull(sqlite3_stmt *statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

// Columns of the query in readLines.
enum Column { rowId, wavenumber, probability, branch, upperState, stateId, vibrational, rotational, upperJ, upperV, component };

Line lineOfRow(const DatabaseReader &reader, sqlite3_stmt *row)
{
    // This is the lowest rowid among the alike rows, so a message points at a row that can be
    // looked up in the file.
    const qint64 id = sqlite3_column_int64(row, rowId);
    const auto refuse = [&](const QString &what) { reader.fail(QStringLiteral("line %1: %2").arg(id).arg(what)); };
    // The LEFT JOIN leaves u.id NULL when no state matches. This is tested first, since the loop
    // below would otherwise blame a missing E_v.
    if (isNull(row, stateId))
        refuse(QStringLiteral("its upper state %1 is not in the table upper_states").arg(DatabaseReader::text(row, upperState)));
    // v and component are left out because they may be NULL. The name follows from the position:
    // rotational is 7, less stateId 5 gives stateColumns[2], "E_J".
    for (const int column : {wavenumber, probability, vibrational, rotational, upperJ})
        if (isNull(row, column))
            refuse(QStringLiteral("no value of %1").arg(column <= probability ? lineColumns[column - 1]
                                                                               : stateColumns[column - stateId]));
    const double sigma = sqlite3_column_double(row, wavenumber);
    // Text that is not a number reads as 0 and is refused here too, before the division below.
    if (!(sigma > 0))
        refuse(QStringLiteral("wavenumber %1 is not positive").arg(sigma));
    Line line;
    // 1e7 / sigma converts cm-1 to a vacuum wavelength in nm: 20000 gives 500.
    line.wavelength = Air::airWavelength(1e7 / sigma);
    line.probability = sqlite3_column_double(row, probability);
    line.vibrationalEnergy = sqlite3_column_double(row, vibrational);
    line.rotationalEnergy = sqlite3_column_double(row, rotational);
    line.energy = line.vibrationalEnergy + line.rotationalEnergy;
    line.J = sqlite3_column_double(row, upperJ);
    line.weight = 2 * line.J + 1;
    line.v = isNull(row, upperV) ? -1 : sqlite3_column_int(row, upperV);
    line.branch = DatabaseReader::text(row, branch).toUtf8();
    // The component may be stored as an integer or as text such as "F1". A NULL arrives as empty
    // text and gives -1.
    line.component = sqlite3_column_type(row, component) == SQLITE_INTEGER
                         ? sqlite3_column_int(row, component)
                         : componentNumber(DatabaseReader::text(row, component).toUtf8());
    return line;
}

void readLines(const DatabaseReader &reader, LineListFile &result)
{
    QStringList rowColumns = reader.require(QStringLiteral("lines"), lineColumns);
    reader.require(QStringLiteral("upper_states"), stateColumns);
    // A repeated id would join one line to two states and so add it twice. A NULL id also makes
    // the difference nonzero, as count(DISTINCT) skips it.
    if (reader.count("SELECT count(*) - count(DISTINCT id) FROM upper_states") != 0)
        reader.fail(QStringLiteral("holds an id twice in its table upper_states"));

    // Rows alike in every column but the id are one line given twice.
    rowColumns.removeAll(QStringLiteral("id"));
    QByteArrayList grouped;
    for (const QString &column : rowColumns)
        grouped << quoted(column);
    const QByteArray groups = grouped.join(", ");
    const qint64 rows = reader.count("SELECT count(*) FROM lines");
    const qint64 distinct = reader.count("SELECT count(*) FROM (SELECT 1 FROM lines GROUP BY " + groups + ")");
    // Ten rows falling into eight groups give 2 duplicates.
    result.duplicateRows = int(rows - distinct);

    // The selected columns are all grouping columns, so they are constant within a group. The LEFT
    // JOIN keeps lines without a state so that lineOfRow can refuse them instead of losing them
    // silently.
    const Statement statement = reader.prepare(
        "SELECT l.first, l.wavenumber, l.A, l.branch, l.upper_state, u.id, u.E_v, u.E_J, u.J, u.v, u.component "
        "FROM (SELECT min(rowid) AS first, wavenumber, A, branch, upper_state FROM lines GROUP BY "
        + groups + ") AS l LEFT JOIN upper_states AS u ON u.id = l.upper_state ORDER BY l.first");
    while (reader.step(statement.get())) {
        Line line = lineOfRow(reader, statement.get());
        // A missing A has already been refused by lineOfRow; zero or negative values are just
        // counted and left out.
        if (line.probability > 0)
            result.lines.push_back(std::move(line));
        else
            ++result.emptyRows;
    }
    if (result.lines.empty())
        reader.fail(QStringLiteral("holds no lines"));
    // Stable, so lines of equal wavelength stay in the rowid order of the query.
    std::stable_sort(result.lines.begin(), result.lines.end(),
                     [](const Line &a, const Line &b) { return a.wavelength < b.wavelength; });
}

// The metadata table some databases carry: name and source, both optional.
void readMetadata(const DatabaseReader &reader, LineListFile &result)
{
    const QStringList columns = reader.columnsOf(QStringLiteral("metadata"));
    // A metadata table lacking either column is ignored without an error, as is a missing table.
    if (!columns.contains(QStringLiteral("name")) || !columns.contains(QStringLiteral("source")))
        return;
    const Statement statement = reader.prepare("SELECT name, source FROM metadata");
    QStringList sources;
    while (reader.step(statement.get())) {
        const QString species = DatabaseReader::text(statement.get(), 0).trimmed();
        const QString source = DatabaseReader::text(statement.get(), 1).simplified();
        // The first non-empty name becomes the species, while the sources of all rows are
        // collected.
        if (result.species.isEmpty())
            result.species = species;
        if (!source.isEmpty())
            sources << source;
    }
    result.source = sources.join(QStringLiteral("; "));
}

} // namespace

bool isSqliteFile(const QString &fileName)
{
    // The explicit length keeps the zero byte that ends the 16-byte header. A shorter file yields
    // fewer bytes and compares unequal.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

LineListFile readLineDatabase(const QString &fileName)
{
    // Checked up front because opening a file with SQLite does not yet read it; a text file would
    // fail only at the first query, with a less helpful message.
    if (!isSqliteFile(fileName))
        throw InputError(QStringLiteral("%1 is not an SQLite line database").arg(QFileInfo(fileName).fileName()).toStdString());
    const DatabaseReader reader(fileName);
    LineListFile result;
    result.database = true;
    readLines(reader, result);
    readMetadata(reader, result);
    return result;
}

} // namespace Fit
