#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

Result replaceFile(const QString &fileName, const QByteArray &bytes)
{
    if (fileName.isEmpty())
        return Result::OpenFailed;
    QByteArray path = QFile::encodeName(fileName);

    std::error_code error;
    const std::filesystem::path target(path.toStdString());
    const auto status = std::filesystem::status(target, error);
    if (!error && status.type() != std::filesystem::file_type::regular
        && status.type() != std::filesystem::file_type::not_found)
        return writeInPlace(path, bytes); // a device or a pipe
    // A link to a regular file: replace the file it points to, keep the link.
    if (!error && std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        const auto resolved = std::filesystem::canonical(target, error);
        if (!error)
            path = QByteArray::fromStdString(resolved.string());
    }

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(path);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    // Where no file can be made next to it (a directory without write
    // access), write in place.
    if (fd < 0)
        return writeInPlace(path, bytes);

    Descriptor file(fd);
    struct stat old{};
    if (::stat(path.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    if (!writeAll(fd, bytes) || !file.close() || ::rename(temporary.constData(), path.constData()) != 0) {
        const int reported = errno;
        ::unlink(temporary.constData());
        errno = reported;
        return Result::WriteFailed;
    }
    return Result::Written;
}

} // namespace

Result write(const QString &fileName, const QByteArray &bytes, QString *reason)
{
    errno = 0;
    const Result result = replaceFile(fileName, bytes);
    if (result != Result::Written && reason)
        *reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("no file name");
    return result;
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
