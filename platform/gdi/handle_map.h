// Between the handle services and their wrappers: a deleted handle leaves the wrapper maps, so
// no wrapper keeps a handle whose value may be handed out again.
#pragma once

#include "platform/gdi/types.h"

void AfxForgetGdiHandle(HGDIOBJ hObject);
