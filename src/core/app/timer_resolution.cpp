/*
 * Wraps the Windows multimedia timer calls that set a 1 ms system tick; on other systems both
 * calls do nothing and the request answers false.
 */
#include "timer_resolution.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <timeapi.h>
#endif

namespace mirelo {

namespace {

#ifdef Q_OS_WIN
constexpr UINT FINE_RESOLUTION_MS = 1;
#endif

} // namespace

bool request_fine_timer_resolution() {
#ifdef Q_OS_WIN
    return timeBeginPeriod(FINE_RESOLUTION_MS) == TIMERR_NOERROR;
#else
    return false;
#endif
}

void release_fine_timer_resolution() {
#ifdef Q_OS_WIN
    timeEndPeriod(FINE_RESOLUTION_MS);
#endif
}

} // namespace mirelo
