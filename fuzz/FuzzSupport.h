#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// What every fuzz target shares: a private working directory, since the
// readers take file names and the engine writes into the working directory,
// and a way to fail loudly when an output check does not hold.
namespace FuzzSupport {

// Creates a fresh directory once per process and makes it current. The
// fuzzer must then be given absolute paths for its corpus and artifacts.
inline void enterPrivateDirectory()
{
    static const bool entered = [] {
        char pattern[] = "/tmp/glimmerline-fuzz-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0) {
            std::perror("glimmerline fuzz: working directory");
            std::abort();
        }
        return true;
    }();
    (void)entered;
}

// Removes every file the last input left behind.
inline void clearDirectory()
{
    QDir here = QDir::current();
    for (const QString &name : here.entryList(QDir::Files | QDir::Hidden | QDir::System))
        here.remove(name);
}

inline QString writeInput(const char *name, const uint8_t *data, size_t size)
{
    QFile file(QString::fromLatin1(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
        std::perror("glimmerline fuzz: input file");
        std::abort();
    }
    return file.fileName();
}

// An output check that failed: report it and stop as a crash would.
[[noreturn]] inline void fail(const QString &what)
{
    std::fprintf(stderr, "glimmerline fuzz: output check failed: %s\n", qPrintable(what));
    std::abort();
}

} // namespace FuzzSupport
