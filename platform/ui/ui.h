// The window layer for programs: applications, windows, dialogs, resources.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wnd.h"
