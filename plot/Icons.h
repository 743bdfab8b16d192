#pragma once

#include <QIcon>
#include <QString>

// The icon of the given file name: the file in the working directory when it
// is there and readable, so users can supply their own pictures; otherwise
// the same picture built into the program, so buttons are never blank.
QIcon glimmerlineIcon(const QString &fileName);
