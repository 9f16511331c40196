#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The packer in the resource folder that adds bytecode to an updated engine in place.
inline constexpr QLatin1StringView enginePackerName{"pack-engine.py"};

struct RecompileCommand {
    QString program;
    QStringList arguments;

    bool operator==(const RecompileCommand &) const = default;
};

// How to run `packer --recompile engine` with the interpreter the engine's first line names
// ("#!/usr/bin/python3", "#!/usr/bin/env python3": one argument after the program, as the kernel
// reads it); none when the line names no interpreter.
std::optional<RecompileCommand> recompileCommand(const QString &firstLine, const QString &packer,
                                                 const QString &engine);
