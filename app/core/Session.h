#pragma once

#include <QDateTime>
#include <QString>

namespace kavuro {

class Dialogs;
class Database;

// The logged-in user, filled once per run by the log-in.
struct CurrentUserInfo
{
    int UserId = 0;
    QString FirstName;
    QString LastName;
    QString Role;
    QString OperatorNum;
    QString Branch;
    QString TillNumber;
    QString LoginName;
    QDateTime LoginTime;
    QDateTime LogoutTime;
};

// What the whole run shares: the dialogs, the database, the user and the till.
// main() fills it; tests install their own dialogs and database.
class Session
{
public:
    static Session& current();

    Dialogs& dialogs() const;
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    Dialogs* installedDialogs() const { return m_dialogs; }

    Database& database() const;
    bool hasDatabase() const { return m_database != nullptr; }
    void setDatabase(Database* database) { m_database = database; }

    CurrentUserInfo CurrentUser;
    QString TillCode;

private:
    Dialogs* m_dialogs = nullptr;
    Database* m_database = nullptr;
};

// Per-user settings (QSettings, application "Kavuro", group "MAIN").
namespace settings {
QString value(const QString& key, const QString& fallback = QString());
void setValue(const QString& key, const QString& value);
QString supportContact();
} // namespace settings

} // namespace kavuro
