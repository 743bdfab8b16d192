#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// Whole text files in and out as bytes, so that numbers can be read and
// written without a QString per field.
namespace TextFile {

// The text lines of a file as a text stream on a file opened in text mode
// gives them: carriage returns dropped, split at line feeds, no empty last
// line after a final line feed. UTF-16 and UTF-32 files (by their byte order
// mark) come back as UTF-8. False when the file cannot be opened.
bool readLines(const QString &fileName, std::string &content, std::vector<std::string_view> &lines);

// Replaces the named file with the content; false when it cannot be written.
bool write(const QString &fileName, std::string_view content);

} // namespace TextFile
