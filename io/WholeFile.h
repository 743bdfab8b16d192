#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Writing a result file so that it is either whole or not changed at all.
namespace WholeFile {

enum class Result { Written, OpenFailed, WriteFailed };

// Puts bytes into the named file. A regular file (or a new one) is written
// to a temporary file in the same directory, which replaces the old file
// only once everything is written and flushed: a failed write leaves the old
// file as it was, and a reader, or another process writing the same name,
// never meets half a file. A device or a pipe is written in place.
// On failure, reason (when given) says what the system reported.
Result write(const QString &fileName, const QByteArray &bytes, QString *reason = nullptr);

// Puts a set of files in place as one: every file is written to a temporary
// file first, and only when all are whole do they replace the old ones, one
// after the other under a lock on the first one's folder. A failed write
// leaves all the old files; two processes writing the same set leave one
// process's set, never a mix. failedFile names the file that failed.
Result writeSet(const std::vector<std::pair<QString, QByteArray>> &files, QString *failedFile = nullptr,
                QString *reason = nullptr);

// Whether writing one name would replace the other file: the same path, or
// one file reached by two names (links, "./", "..").
bool sameFile(const QString &first, const QString &second);

// "Could not write <file>!"
QString couldNotWrite(const QString &fileName);

} // namespace WholeFile
