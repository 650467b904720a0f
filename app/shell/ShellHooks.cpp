/*
 * One process-wide hook set; shellNow prefers its now hook over the system clock.
 */
#include "ShellHooks.h"

namespace kavuro {

ShellHooks& ShellHooks::instance()
{
    static ShellHooks hooks;
    return hooks;
}

QDateTime shellNow()
{
    const auto& now = ShellHooks::instance().now;
    return now ? now() : QDateTime::currentDateTime();
}

} // namespace kavuro
