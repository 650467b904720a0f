/*
 * Finds the folder where the program keeps its files and joins file names onto it. It also tells
 * whether a path lies on a network file system by asking statfs for the type of the nearest
 * existing folder. That check can be replaced by a stored function, which onNetworkFileSystem uses
 * whenever one is set.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/vfs.h>

namespace kavuro {

namespace {

// Index 0 is the program itself. The first "--data-dir DIR" or "--data-dir=DIR" wins, and a
// trailing "--data-dir" with nothing after it is ignored.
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

// statfs f_type values of the network and user-space file systems.
bool isNetworkType(unsigned long type)
{
    switch (type) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x01021997UL: // 9P
    case 0x65735546UL: // FUSE (sshfs and other remote mounts)
    case 0x73757245UL: // Coda
    case 0x564C0000UL: // NCP
    case 0x5346414FUL: // AFS
        return true;
    default:
        return false;
    }
}

bool realNetworkCheck(const QString& path)
{
    QFileInfo info(path);
    QString existing = info.absoluteFilePath();
    // A path not yet created is judged by the nearest folder above it that exists; reaching the
    // root without finding one gives false.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return false;
        existing = parent;
    }
    struct statfs fs = {};
    // A failing statfs counts as not on a network.
    if (existing.isEmpty() || statfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return false;
    // Only the low 32 bits are compared, so a value widened with its sign bits set still matches
    // the listed constants.
    return isNetworkType(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL);
}

std::function<bool(const QString&)>& networkCheck()
{
    // Empty until setNetworkFileSystemCheck stores a function.
    static std::function<bool(const QString&)> check;
    return check;
}

} // namespace

bool onNetworkFileSystem(const QString& path)
{
    // A blank path is never on a network.
    if (path.trimmed().isEmpty())
        return false;
    return networkCheck() ? networkCheck()(path) : realNetworkCheck(path);
}

void setNetworkFileSystemCheck(std::function<bool(const QString&)> check)
{
    networkCheck() = std::move(check);
}

QString networkShareWarning(const QString& path)
{
    return QStringLiteral(
               "La base de datos %1 está en una carpeta de red. Un archivo local de base de datos no es "
               "seguro en una carpeta compartida: los datos se pueden dañar. Para que varias PCs "
               "compartan los datos use el servidor de base de datos (opción SQL SERVER en "
               "\"Conexion a datos\").")
        .arg(path);
}

QString joinPath(const QString& folder, const QString& name)
{
    const auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    QString base = folder;
    // A run of trailing separators shrinks to one, but a lone "/" is kept. "C:\data\\" with "x"
    // gives "C:\data\x", and "/srv" gives "/srv/x".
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
    // The folder is created when missing and returned as an absolute path.
    QDir().mkpath(chosen);
    return ProgramFolder(QDir(chosen).absolutePath());
}

} // namespace kavuro
