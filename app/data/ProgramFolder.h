#pragma once

#include <QString>
#include <QStringList>

namespace kavuro {

// The folder that holds DBase.mdb, the default Kavuro.mdb and the program's
// other files: `--data-dir DIR` or KAVURO_HOME when given, else the folder of
// the executable when it is writable, else the per-user data folder.
class ProgramFolder
{
public:
    explicit ProgramFolder(QString path);
    static ProgramFolder resolve(const QStringList& arguments);

    const QString& path() const { return m_path; }
    // The folder joined with a file name with exactly one separator between.
    QString file(const QString& name) const;
    QString ConfigDatabasePath() const { return file(QStringLiteral("DBase.mdb")); }
    QString DefaultDatabasePath() const { return file(QStringLiteral("Kavuro.mdb")); }

private:
    QString m_path;
};

QString joinPath(const QString& folder, const QString& name);

} // namespace kavuro
