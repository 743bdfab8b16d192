#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace WholeFile {

namespace {

// Closes the descriptor it owns; close() reports late write errors, so the
// happy path closes explicitly and checks.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd; }
    bool close()
    {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }

private:
    int fd;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

Result writeInPlace(const QByteArray &path, const QByteArray &bytes)
{
    Descriptor file(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return Result::OpenFailed;
    return writeAll(file.get(), bytes) && file.close() ? Result::Written : Result::WriteFailed;
}

// A name next to the target that no other writer picks, so that two
// processes writing the same file never share a temporary file.
QByteArray temporaryNameFor(const QByteArray &path)
{
    return path + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

// Where the bytes of a file name go: the file a link points to. inPlace for
// a device or a pipe, which is written as it is.
struct Target
{
    QByteArray path;
    bool inPlace = false;
};

Target targetOf(const QString &fileName)
{
    Target target{QFile::encodeName(fileName), false};
    std::error_code error;
    const std::filesystem::path name(target.path.toStdString());
    const auto status = std::filesystem::status(name, error);
    if (!error && status.type() != std::filesystem::file_type::regular
        && status.type() != std::filesystem::file_type::not_found) {
        target.inPlace = true;
        return target;
    }
    // A link to a regular file: replace the file it points to, keep the link.
    if (!error && std::filesystem::is_symlink(std::filesystem::symlink_status(name, error))) {
        const auto resolved = std::filesystem::canonical(name, error);
        if (!error)
            target.path = QByteArray::fromStdString(resolved.string());
    }
    return target;
}

enum class Staging { Staged, NoRoom, Failed };

// The bytes in a fresh temporary file beside path, named in temporary.
// NoRoom where no file can be made there (a directory without write access);
// on failure nothing is left behind and errno says why.
Staging stage(const QByteArray &path, const QByteArray &bytes, QByteArray &temporary)
{
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(path);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Staging::NoRoom;
    Descriptor file(fd);
    struct stat old{};
    if (::stat(path.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    if (!writeAll(fd, bytes) || !file.close()) {
        const int reported = errno;
        ::unlink(temporary.constData());
        errno = reported;
        return Staging::Failed;
    }
    return Staging::Staged;
}

bool renameOver(const QByteArray &temporary, const QByteArray &path)
{
    if (::rename(temporary.constData(), path.constData()) == 0)
        return true;
    const int reported = errno;
    ::unlink(temporary.constData());
    errno = reported;
    return false;
}

Result replaceFile(const QString &fileName, const QByteArray &bytes)
{
    if (fileName.isEmpty())
        return Result::OpenFailed;
    const Target target = targetOf(fileName);
    if (target.inPlace)
        return writeInPlace(target.path, bytes);
    QByteArray temporary;
    switch (stage(target.path, bytes, temporary)) {
    case Staging::NoRoom: return writeInPlace(target.path, bytes);
    case Staging::Failed: return Result::WriteFailed;
    case Staging::Staged: break;
    }
    return renameOver(temporary, target.path) ? Result::Written : Result::WriteFailed;
}

// Held while a set of files takes its place, so that two processes writing
// the same set leave all of one or all of the other. The lock is on the
// folder, which every writer of those names shares and nobody deletes.
class FolderLock
{
public:
    explicit FolderLock(const QByteArray &path)
        : folder(::open(QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath()).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (folder.get() >= 0)
            while (::flock(folder.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }

private:
    Descriptor folder; // closing it releases the lock
};

} // namespace

Result write(const QString &fileName, const QByteArray &bytes, QString *reason)
{
    errno = 0;
    const Result result = replaceFile(fileName, bytes);
    if (result != Result::Written && reason)
        *reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("no file name");
    return result;
}

Result writeSet(const std::vector<std::pair<QString, QByteArray>> &files, QString *failedFile, QString *reason)
{
    std::vector<std::pair<QByteArray, QByteArray>> staged; // temporary, target
    const auto fail = [&](const QString &fileName, Result result) {
        const int reported = errno;
        for (const auto &[temporary, target] : staged)
            ::unlink(temporary.constData());
        if (failedFile)
            *failedFile = fileName;
        if (reason)
            *reason = reported != 0 ? QString::fromLocal8Bit(std::strerror(reported)) : QStringLiteral("no file name");
        return result;
    };
    errno = 0;
    std::vector<std::pair<QString, QByteArray>> inPlace;
    for (const auto &[fileName, bytes] : files) {
        if (fileName.isEmpty())
            return fail(fileName, Result::OpenFailed);
        const Target target = targetOf(fileName);
        QByteArray temporary;
        const Staging staging = target.inPlace ? Staging::NoRoom : stage(target.path, bytes, temporary);
        if (staging == Staging::Failed)
            return fail(fileName, Result::WriteFailed);
        if (staging == Staging::NoRoom)
            inPlace.emplace_back(fileName, bytes);
        else
            staged.emplace_back(temporary, target.path);
    }
    // Devices and pipes first: they cannot be taken back, the staged files can.
    for (const auto &[fileName, bytes] : inPlace)
        if (const Result result = write(fileName, bytes, reason); result != Result::Written) {
            errno = 0;
            const QString why = reason ? *reason : QString();
            fail(fileName, result);
            if (reason)
                *reason = why;
            return result;
        }
    if (!staged.empty()) {
        const FolderLock lock(staged.front().second);
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (!renameOver(staged[i].first, staged[i].second)) {
                // Those before it are in place; those after it go.
                const QString failed = QFile::decodeName(staged[i].second);
                staged.erase(staged.begin(), staged.begin() + std::ptrdiff_t(i) + 1);
                return fail(failed, Result::WriteFailed);
            }
        }
    }
    return Result::Written;
}

QString couldNotWrite(const QString &fileName)
{
    return QStringLiteral("Could not write ") + fileName + QStringLiteral("!");
}

bool sameFile(const QString &first, const QString &second)
{
    const QFileInfo a(first);
    const QFileInfo b(second);
    if (a.absoluteFilePath() == b.absoluteFilePath())
        return true;
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

} // namespace WholeFile
