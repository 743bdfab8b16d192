#pragma once

#include <QCommandLineOption>
#include <QList>

// The runner's options as declared, in declaration order: the parser takes
// them all, and each command's help and checks read the same list.
struct OptionList
{
    QList<QCommandLineOption> options;

    void addOption(const QCommandLineOption &option) { options.append(option); }

    // nullptr when no option has that name.
    const QCommandLineOption *find(const QString &name) const
    {
        for (const QCommandLineOption &option : options)
            if (option.names().contains(name))
                return &option;
        return nullptr;
    }
};
