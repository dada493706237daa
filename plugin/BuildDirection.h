#pragma once

// The build's direction switch: Farrow Send when FARROW_SEND is 1, Farrow Return when it is 0.
// Only the plug-in entry point sees it; the core library serves both directions.
#ifndef FARROW_SEND
 #error "FARROW_SEND must be defined to 0 (Farrow Return) or 1 (Farrow Send)"
#endif

namespace buildDirection
{
constexpr bool isSend = FARROW_SEND != 0;
} // namespace buildDirection
