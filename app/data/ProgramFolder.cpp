#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kavuro {

namespace {

QString dataDirArgument(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--data-dir") && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arg.startsWith(QLatin1String("--data-dir=")))
            return arg.mid(int(qstrlen("--data-dir=")));
    }
    return QString();
}

bool isWritableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

QString joinPath(const QString& folder, const QString& name)
{
    const auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    QString base = folder;
    while (base.size() > 1 && isSeparator(base.back()) && isSeparator(base[base.size() - 2]))
        base.chop(1);
    if (!base.isEmpty() && isSeparator(base.back()))
        return base + name;
    return base + u'/' + name;
}

ProgramFolder::ProgramFolder(QString path) : m_path(std::move(path)) {}

QString ProgramFolder::file(const QString& name) const
{
    return joinPath(m_path, name);
}

ProgramFolder ProgramFolder::resolve(const QStringList& arguments)
{
    QString chosen = dataDirArgument(arguments);
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("KAVURO_HOME");
    if (chosen.isEmpty()) {
        const QString besideProgram = QCoreApplication::applicationDirPath();
        chosen = isWritableFolder(besideProgram)
                     ? besideProgram
                     : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QDir().mkpath(chosen);
    return ProgramFolder(QDir(chosen).absolutePath());
}

} // namespace kavuro
