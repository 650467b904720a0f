#pragma once

#include <QImage>

namespace kavuro {

// The picture the enrolment and company screens show where there is no
// photo or logo (or it cannot be read): "nodisponible", built into the program.
QImage placeholderPicture();

} // namespace kavuro
