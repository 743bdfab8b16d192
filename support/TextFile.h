#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Whole text files in and out as bytes, so that numbers can be read and
// written without a QString per field.
namespace TextFile {

// The text lines of a file: LF, CR LF and a lone CR (old Mac files) all end
// a line; no empty last line after a final line end. UTF-16 and UTF-32
// files (by their byte order mark) come back as UTF-8. False when the file
// cannot be opened, or when a line is longer than 1 MiB: then error names
// the file and the line.
bool readLines(const QString &fileName, std::string &content, std::vector<std::string_view> &lines,
               QString *error = nullptr);

// The same lines handed to take(line) one by one, each view valid during
// the call, without holding the whole text: a regular file is read twice,
// once to check every line's length. Nothing is handed over when readLines
// would fail; returns what readLines returns.
bool forEachLine(const QString &fileName, const std::function<void(std::string_view)> &take,
                 QString *error = nullptr);

// Both replace the named file whole (WholeFile::write), so a failure leaves
// the old file as it was, and throw "Could not write <file>!" on failure.
// A diagnostic file that cannot be created at all is skipped: the run does
// not depend on it. A result file must be written.
void writeDiagnostic(const QString &fileName, std::string_view content);
void writeResult(const QString &fileName, std::string_view content);

} // namespace TextFile
