/*
 * Turns the version macro into a QString at compile time.
 */
#include "util/app_info.h"

QString appVersion()
{
    return QStringLiteral(KESTRUNE_VERSION);
}
