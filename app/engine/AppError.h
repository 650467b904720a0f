#pragma once

#include <QSqlError>
#include <QString>
#include <exception>

namespace kavuro {

// An error that a screen procedure reports through the common error box:
// a number, a description and the source that raised it.
class AppError : public std::exception
{
public:
    AppError(int number, QString description, QString source);
    // With the Spanish explanation kept apart from the driver's own text.
    AppError(int number, QString description, QString source, QString explanation);

    // A database failure: the source names the engine, the description is
    // the driver's text after a Spanish explanation.
    static AppError fromSql(const QSqlError& error);
    // The source of every error fromSql makes.
    static QString sqlSource() { return QStringLiteral("Proveedor de base de datos"); }

    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    // The description without the driver's text: what a cashier may read.
    const QString& explanation() const { return m_explanation.isEmpty() ? m_description : m_explanation; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QString m_source;
    QString m_explanation;
    QByteArray m_what;
};

// Source text carried by errors raised in our own code.
inline QString ownErrorSource() { return QStringLiteral("Kavuro"); }

} // namespace kavuro
