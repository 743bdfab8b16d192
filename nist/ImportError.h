#pragma once

#include <QString>
#include <stdexcept>

namespace nist {

// A failed import, with a message meant for the user that names the file
// and what is wrong with it.
class ImportError : public std::runtime_error
{
public:
    enum class Kind {
        Unreadable,
        NotAnExport,
        SeveralSpectra,
        UnknownSpectrum,
        ReversedRange,
        NoLineLeft,
        OutputIsExport,
        WriteFailed,
    };

    ImportError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), errorKind(kind), text(message)
    {
    }
    Kind kind() const { return errorKind; }
    const QString &message() const { return text; }

private:
    Kind errorKind;
    QString text;
};

} // namespace nist
