/*
 * Returns the placeholder picture, read from the program's compiled-in resources.
 */
#include "PlaceholderPicture.h"

namespace kavuro {

QImage placeholderPicture()
{
    return QImage(QStringLiteral(":/images/nodisponible.png"));
}

} // namespace kavuro
