/*
 * Turns the text of a NIST ASD lines export into rows of unquoted cells that callers read by
 * column and row number. fromFile passes the decoded file to fromText, which finds the header,
 * takes the delimiter from it and has readHeader map each known column to its position before any
 * data row is stored. cell() and everything built on it, such as spectrumOfRow and spectra, depend
 * on that map. The free functions at the end clean up number cells and typed spectrum names for
 * comparison with what the export holds.
 */
#include "AsdExport.h"

#include "ImportError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace nist {

namespace {

// The two header spellings of one column. readHeader uses one medium's spelling for the whole
// file, so vacuum and air wavelengths are never mixed.
struct ColumnName
{
    AsdColumn column;
    const char *vacuumName;
    const char *airName; // the same as vacuumName where the medium does not matter
};

// Keep the entries in the order of AsdColumn: readHeader looks names up here with indexOf(column)
// when it lists missing columns.
const std::array<ColumnName, asdColumnCount> columnNames{{
    {AsdColumn::Element, "element", "element"},
    {AsdColumn::StageNumber, "sp_num", "sp_num"},
    {AsdColumn::ObservedWavelength, "obs_wl_vac(nm)", "obs_wl_air(nm)"},
    {AsdColumn::RitzWavelength, "ritz_wl_vac(nm)", "ritz_wl_air(nm)"},
    {AsdColumn::Aki, "Aki(s^-1)", "Aki(s^-1)"},
    {AsdColumn::Accuracy, "Acc", "Acc"},
    {AsdColumn::Ei, "Ei(cm-1)", "Ei(cm-1)"},
    {AsdColumn::Ek, "Ek(cm-1)", "Ek(cm-1)"},
    {AsdColumn::ConfI, "conf_i", "conf_i"},
    {AsdColumn::TermI, "term_i", "term_i"},
    {AsdColumn::JI, "J_i", "J_i"},
    {AsdColumn::ConfK, "conf_k", "conf_k"},
    {AsdColumn::TermK, "term_k", "term_k"},
    {AsdColumn::JK, "J_k", "J_k"},
    {AsdColumn::GI, "g_i", "g_i"},
    {AsdColumn::GK, "g_k", "g_k"},
    {AsdColumn::Type, "Type", "Type"},
}};

int indexOf(AsdColumn column)
{
    return static_cast<int>(column);
}

// A cell as the database writes it: bare, "quoted" (a doubled quote inside
// stands for one), or ="quoted" so that spreadsheets keep it as text. In
// comma-separated files the last form is itself quoted: "=""1.5""".
QString unwrapFormulaText(QString text)
{
    text = text.trimmed();
    // The length test keeps the opening quote of a bare =" from counting as the closing one too.
    // For ="1.5", six characters long, mid(2, 3) leaves 1.5.
    if (text.size() >= 3 && text.startsWith(QLatin1String("=\"")) && text.endsWith(QLatin1Char('"')))
        text = text.mid(2, text.size() - 3);
    return text;
}

// Walks the line once with a single state, inside or outside quotes, so that a delimiter between
// quotes stays part of its cell. For "=""1.5""" the loop collects ="1.5" and unwrapFormulaText
// then takes off the rest, giving 1.5.
QStringList splitRow(const QString &line, QChar delimiter)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c != QLatin1Char('"'))
                cell += c;
            else if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"'))
                cell += line.at(++i);
            else
                quoted = false;
        } else if (c == delimiter) {
            cells << unwrapFormulaText(cell);
            cell.clear();
        } else if (c == QLatin1Char('"') && cell.trimmed().isEmpty()) {
            // A quote opens a quoted part only while the cell holds nothing but blanks; later in a
            // bare cell it is kept as an ordinary character.
            quoted = true;
        } else if (c == QLatin1Char('=') && cell.trimmed().isEmpty() && i + 1 < line.size()
                   && line.at(i + 1) == QLatin1Char('"')) {
            // Both the equals sign and the quote after it are skipped, so ="1.5" is read like
            // "1.5".
            quoted = true;
            ++i;
        } else {
            cell += c;
        }
    }
    // No delimiter follows the last cell, so it is added here. A line ending in a delimiter
    // therefore yields an empty last cell, which keeps the positions in step with the header.
    cells << unwrapFormulaText(cell);
    return cells;
}

// Takes the largest step that still fits, again and again: 14 gives X, leaving 4, which gives IV.
// The subtractive pairs must stay in the falling order of the table, or 4 would come out as IIII.
// Zero and negative numbers give an empty text.
QString romanNumeral(int number)
{
    static const std::array<std::pair<int, const char *>, 13> steps{{{1000, "M"},
                                                                     {900, "CM"},
                                                                     {500, "D"},
                                                                     {400, "CD"},
                                                                     {100, "C"},
                                                                     {90, "XC"},
                                                                     {50, "L"},
                                                                     {40, "XL"},
                                                                     {10, "X"},
                                                                     {9, "IX"},
                                                                     {5, "V"},
                                                                     {4, "IV"},
                                                                     {1, "I"}}};
    QString text;
    for (const auto &[value, letters] : steps) {
        for (; number >= value; number -= value)
            text += QLatin1String(letters);
    }
    return text;
}

// 0 when the text is no roman numeral.
int romanValue(const QString &text)
{
    const QString upper = text.toUpper();
    // Searching by writing each number out accepts only the spelling romanNumeral produces, in
    // either case: "iv" gives 4, while "IIII" gives 0.
    for (int number = 1; number < 4000; ++number) {
        if (romanNumeral(number) == upper)
            return number;
    }
    return 0;
}

// A stage that is not a positive whole number is kept as it was written, so the row still gets a
// name.
QString spectrumName(const QString &element, const QString &stage)
{
    bool isNumber = false;
    const int number = stage.toInt(&isNumber);
    return element + QLatin1Char(' ') + (isNumber && number > 0 ? romanNumeral(number) : stage);
}

QString missingColumnsMessage(const QString &path, const QStringList &missing)
{
    return QStringLiteral("The NIST ASD export '%1' has no column %2. The import needs wavelengths in nm, "
                          "Aki, energies in cm-1 and g_k.")
        .arg(path, missing.join(QLatin1String(", ")));
}

} // namespace

AsdExport AsdExport::fromFile(const QString &path)
{
    QFile file(path);
    // A folder is caught before open() is tried, so that the message can say what it is instead of
    // quoting a file error.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw ImportError(ImportError::Kind::Unreadable, QStringLiteral("Cannot read the NIST ASD export '%1': %2.")
                              .arg(path, QFileInfo(path).isDir() ? QStringLiteral("it is a folder")
                                                                 : file.errorString()));
    return fromText(QString::fromUtf8(file.readAll()), path);
}

AsdExport AsdExport::fromText(const QString &text, const QString &path)
{
    AsdExport result;
    result.filePath = path;

    // Lines are cut before quotes are looked at, so a cell cannot run over a line end.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    const auto header = std::find_if(lines.cbegin(), lines.cend(),
                                     [](const QString &line) { return !line.trimmed().isEmpty(); });
    if (header == lines.cend())
        throw ImportError(ImportError::Kind::NotAnExport, QStringLiteral("The file '%1' is empty, not a NIST ASD lines export.").arg(path));

    QString headerLine = *header;
    // A byte order mark left here would become part of the first column's name, and find() in
    // readHeader would miss that column.
    if (headerLine.startsWith(QChar(0xFEFF)))
        headerLine.remove(0, 1);
    // One tab anywhere in the header makes the whole file tab-delimited; commas are then plain
    // text in every row.
    const QChar delimiter = headerLine.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(',');
    const QStringList headerCells = splitRow(headerLine, delimiter);
    result.readHeader(headerCells);

    for (auto line = header + 1; line != lines.cend(); ++line) {
        if (line->trimmed().isEmpty())
            continue;
        // Comparing split cells rather than raw text finds a repeated header even where its
        // quoting differs from the first.
        QStringList cells = splitRow(*line, delimiter);
        // Some exports repeat the header between blocks of lines.
        if (cells == headerCells)
            continue;
        result.rows.push_back(std::move(cells));
    }
    return result;
}

// Fills columnIndex and vacuum, with -1 for an absent column, and throws when the import could not
// work with the header. filePath must be set before, since the messages name it.
void AsdExport::readHeader(const QStringList &header)
{
    const auto find = [&header](const char *name) { return static_cast<int>(header.indexOf(QLatin1String(name))); };

    // An absent column gives -1, so the larger of the two positions is negative only when both are
    // absent.
    const int vacuumWavelengths = std::max(find("obs_wl_vac(nm)"), find("ritz_wl_vac(nm)"));
    // Vacuum wins when both media are present. A header with ritz_wl_vac(nm) and obs_wl_air(nm)
    // counts as vacuum, and its observed column stays at -1.
    vacuum = vacuumWavelengths >= 0 || std::max(find("obs_wl_air(nm)"), find("ritz_wl_air(nm)")) < 0;
    for (const ColumnName &name : columnNames)
        columnIndex[indexOf(name.column)] = find(vacuum ? name.vacuumName : name.airName);

    const auto has = [this](AsdColumn column) { return columnIndex[indexOf(column)] >= 0; };
    const bool hasWavelength = has(AsdColumn::ObservedWavelength) || has(AsdColumn::RitzWavelength);
    // A header with none of the needed columns is taken for some other kind of file. One that has
    // at least one of them gets the more exact message below, which lists what is missing.
    if (!hasWavelength && !has(AsdColumn::Aki) && !has(AsdColumn::Ek) && !has(AsdColumn::GK))
        throw ImportError(ImportError::Kind::NotAnExport, QStringLiteral("The file '%1' is not a NIST ASD lines export: its first line names "
                                         "none of the columns obs_wl_vac(nm), obs_wl_air(nm), ritz_wl_vac(nm), "
                                         "ritz_wl_air(nm), Aki(s^-1), Ek(cm-1) and g_k.")
                              .arg(filePath));
    QStringList missing;
    if (!hasWavelength)
        missing << QStringLiteral("obs_wl_vac(nm), obs_wl_air(nm), ritz_wl_vac(nm) or ritz_wl_air(nm)");
    for (AsdColumn column : {AsdColumn::Aki, AsdColumn::Ek, AsdColumn::GK}) {
        if (!has(column))
            missing << QLatin1String(columnNames[indexOf(column)].vacuumName);
    }
    if (!missing.isEmpty())
        throw ImportError(ImportError::Kind::NotAnExport, missingColumnsMessage(filePath, missing));
}

QString AsdExport::fileName() const
{
    return QFileInfo(filePath).fileName();
}

bool AsdExport::namesSpectra() const
{
    return columnIndex[indexOf(AsdColumn::Element)] >= 0 && columnIndex[indexOf(AsdColumn::StageNumber)] >= 0;
}

// The row must lie between 0 and rowCount() - 1, as it is not checked here.
QString AsdExport::cell(int row, AsdColumn column) const
{
    const int index = columnIndex[indexOf(column)];
    const QStringList &cells = rows[static_cast<std::size_t>(row)];
    return index >= 0 && index < cells.size() ? cells[index] : QString();
}

QString AsdExport::spectrumOfRow(int row) const
{
    if (!namesSpectra())
        return QString();
    const QString element = cell(row, AsdColumn::Element);
    return element.isEmpty() ? QString() : spectrumName(element, cell(row, AsdColumn::StageNumber));
}

QStringList AsdExport::spectra() const
{
    // Grows in step with names, so that index i means the same spectrum in both.
    std::vector<std::pair<QString, int>> found; // element, stage
    QStringList names;
    for (int row = 0; row < rowCount(); ++row) {
        const QString name = spectrumOfRow(row);
        if (name.isEmpty() || names.contains(name))
            continue;
        names << name;
        // The stage is kept as a number for sorting: as text, 10 would come before 9, and IX
        // before V.
        found.emplace_back(cell(row, AsdColumn::Element), cell(row, AsdColumn::StageNumber).toInt());
    }
    std::vector<int> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Positions are sorted instead of the pairs, so that the same order can be applied to names
    // afterwards.
    std::stable_sort(order.begin(), order.end(), [&found](int a, int b) { return found[a] < found[b]; });
    QStringList sorted;
    for (int i : order)
        sorted << names[i];
    return sorted;
}

QString numberText(const QString &cell)
{
    QString text = cell.trimmed();
    // Flags may stand outside or inside the brackets, so both are stripped until a pass changes
    // nothing. "[12.5+]" loses its brackets in the first pass and the plus in the second. The text
    // only gets shorter, so the loop ends.
    for (;;) {
        const QString before = text;
        while (!text.isEmpty() && QStringLiteral("+?*").contains(text.back()))
            text.chop(1);
        // A cell of flags alone is empty by now, and front() and back() need at least one
        // character.
        if (text.size() >= 2
            && ((text.front() == QLatin1Char('[') && text.back() == QLatin1Char(']'))
                || (text.front() == QLatin1Char('(') && text.back() == QLatin1Char(')'))))
            text = text.mid(1, text.size() - 2);
        text = text.trimmed();
        if (text == before)
            return text;
    }
}

QString canonicalSpectrumName(const QString &typed)
{
    // One to three letters, one blank, then a roman or decimal stage. simplified() has already
    // reduced runs of blanks to one.
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]{1,3}) ([IVXLCDMivxlcdm]+|[0-9]+)$"));
    const QString simplified = typed.simplified();
    const QRegularExpressionMatch match = pattern.match(simplified);
    if (!match.hasMatch())
        return simplified;
    const QString letters = match.captured(1);
    const QString element = letters.left(1).toUpper() + letters.mid(1).toLower();
    const QString stage = match.captured(2);
    bool isNumber = false;
    const int number = stage.toInt(&isNumber);
    const int value = isNumber ? number : romanValue(stage);
    // Going back through romanNumeral gives the spelling that spectrumOfRow uses, so "fe 26" and
    // "FE xxvi" both become "Fe XXVI". A stage of 0 or a malformed numeral such as IIII leaves the
    // typed text.
    return value > 0 ? element + QLatin1Char(' ') + romanNumeral(value) : simplified;
}

} // namespace nist
