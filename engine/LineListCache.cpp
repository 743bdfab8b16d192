/*
 * Holds one line table under its file name and hands it out only while a fresh stat of the file
 * equals the stamp stored with it. The caller takes the stamp before reading, so a change made
 * during the read makes the next lookup miss.
 */
#include "LineListCache.h"

#include <QFile>

#include <sys/stat.h>

bool LineListCache::Stamp::operator==(const Stamp &other) const
{
    return device == other.device && inode == other.inode && size == other.size
           && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
           && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

std::optional<LineListCache::Stamp> LineListCache::stampOf(const QString &fileName)
{
    struct stat status{};
    // Whatever is not a regular file gets no stamp, and the reader then stores no table for it.
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    Stamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedSeconds = status.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = status.st_mtim.tv_nsec;
    stamp.changedSeconds = status.st_ctim.tv_sec;
    stamp.changedNanoseconds = status.st_ctim.tv_nsec;
    return stamp;
}

const LineListCache::Table *LineListCache::find(const QString &fileName) const
{
    if (!stored || fileName != storedName)
        return nullptr;
    const std::optional<Stamp> now = stampOf(fileName);
    // The pointer leads into this cache and holds only until the next store.
    return now && *now == storedStamp ? &*stored : nullptr;
}

void LineListCache::store(const QString &fileName, const Stamp &stamp, Table table)
{
    storedName = fileName;
    storedStamp = stamp;
    stored = std::move(table);
}
