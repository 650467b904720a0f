/*
 * Marks symbols exported when VELTCONTROLS_LIBRARY is defined, imported otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VELTCONTROLS_LIBRARY)
#define VELTCONTROLS_EXPORT Q_DECL_EXPORT
#else
#define VELTCONTROLS_EXPORT Q_DECL_IMPORT
#endif
