#include "LocalTime.h"

#include <QByteArray>
#include <QtGlobal>

namespace kavuro {

void pinLocalTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}

} // namespace kavuro
