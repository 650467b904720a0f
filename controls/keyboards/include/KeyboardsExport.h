/*
 * Makes KEYBOARDS_EXPORT export symbols when KEYBOARDS_LIBRARY is defined and import them
 * otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KEYBOARDS_LIBRARY)
#define KEYBOARDS_EXPORT Q_DECL_EXPORT
#else
#define KEYBOARDS_EXPORT Q_DECL_IMPORT
#endif
