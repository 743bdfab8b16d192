#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class Settings;

// A configuration file holds seven lines, in this order: cfalt, gammali,
// gammagi, wsa, wsz, wsd, square. Raw text, no header.
namespace ConfigFile {

constexpr int fieldCount = 7;

// The first seven lines of the file (fewer when the file is shorter), with
// LF, CR LF and CR line ends alike, read as UTF-8 or, when they are not
// valid UTF-8, as Latin-1. nullopt when the file cannot be opened, or when
// one of those lines is longer than 1 MiB: then error names it.
std::optional<QStringList> read(const QString &fileName, QString *error = nullptr);

// What makes the lines no configuration: the first one that holds text
// other than a number (blank lines are empty fields), named by file name
// and line number. Empty when every line is usable.
QString contentProblem(const QStringList &lines, const QString &fileName);

enum class WriteResult { Written, OpenFailed, WriteFailed };

// Writes the seven members of the record, each followed by a line end. The
// file is replaced only once everything is written, so a failed write keeps
// the previous contents.
WriteResult write(const QString &fileName, const Settings &settings);

} // namespace ConfigFile
