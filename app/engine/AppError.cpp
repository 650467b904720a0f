#include "AppError.h"

namespace kavuro {

namespace {

QString fileStatementFailure(int number);

QString explainSqlError(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.text().toLower();
    // 26: not a database at all; 11: cut short or its pages damaged.
    if (code == QLatin1String("26") || code == QLatin1String("11") ||
        text.contains(QLatin1String("not a database")) || text.contains(QLatin1String("malformed")))
        return QStringLiteral("El archivo no es una base de datos válida o está dañado.");
    // 55P03: the server's lock wait ran out.
    if (code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("55P03") ||
        text.contains(QLatin1String("locked")))
        return QStringLiteral("La base de datos está bloqueada por otro programa; intente de nuevo.");
    if (code == QLatin1String("14") || text.contains(QLatin1String("unable to open")))
        return QStringLiteral("No se puede abrir el archivo de la base de datos.");
    if (code == QLatin1String("28P01") || text.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("El servidor rechazó el usuario o la contraseña.");
    if (code == QLatin1String("3D000") || text.contains(QLatin1String("does not exist")))
        return QStringLiteral("La base de datos indicada no existe en el servidor.");
    // The server went away under an open connection (stopped, restarted, cut).
    // (A connection that cannot be opened at all is a connection error, below.)
    const bool lost = code.startsWith(QLatin1String("57P")) || code.startsWith(QLatin1String("08")) ||
                      text.contains(QLatin1String("server closed the connection")) ||
                      text.contains(QLatin1String("no connection to the server")) ||
                      text.contains(QLatin1String("terminating connection"));
    if (lost && error.type() != QSqlError::ConnectionError)
        return QStringLiteral("Se perdió la conexión con el servidor de base de datos; la operación no se "
                              "completó. Intente de nuevo cuando el servidor vuelva a estar disponible.");
    // SQLite reports every failed step as a "connection" error with its own
    // number; only the server's errors are about reaching it.
    bool fileEngine = false;
    const int number = code.toInt(&fileEngine);
    if (fileEngine)
        return fileStatementFailure(number);
    if (error.type() == QSqlError::ConnectionError)
        return QStringLiteral("No se puede conectar con el servidor de base de datos.");
    return QStringLiteral("Error de la base de datos.");
}

QString fileStatementFailure(int number)
{
    // The primary result code is the low byte of an extended one.
    switch (number & 0xff) {
    case 8:
        return QStringLiteral("No se pudo escribir: la base de datos es de solo lectura.");
    case 10:
        return QStringLiteral("Falló la lectura o escritura del archivo de la base de datos.");
    case 13:
        return QStringLiteral("No se pudo escribir: el disco está lleno.");
    case 19:
        return QStringLiteral(
            "No se guardó: el dato viola una regla de la base de datos (repetido o faltante).");
    case 1:
        return QStringLiteral("La base de datos rechazó la instrucción.");
    default:
        return QStringLiteral("Falló una instrucción en la base de datos.");
    }
}

} // namespace

AppError::AppError(int number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
      m_what(m_description.toUtf8())
{
}

AppError::AppError(int number, QString description, QString source, QString explanation)
    : AppError(number, std::move(description), std::move(source))
{
    m_explanation = std::move(explanation);
}

AppError AppError::fromSql(const QSqlError& error)
{
    bool numeric = false;
    int number = error.nativeErrorCode().toInt(&numeric);
    if (!numeric || number == 0)
        number = -2147467259; // the generic provider failure
    const QString detail = error.text().trimmed();
    const QString explanation = explainSqlError(error);
    QString description = explanation;
    if (!detail.isEmpty())
        description += QStringLiteral(" (") + detail + u')';
    return AppError(number, description, sqlSource(), explanation);
}

} // namespace kavuro
