#pragma once
// The whole Windows facade (pavix::win32).

#include "pavix/platform/win32/clock.h"
#include "pavix/platform/win32/desktops.h"
#include "pavix/platform/win32/environment.h"
#include "pavix/platform/win32/files.h"
#include "pavix/platform/win32/hooks.h"
#include "pavix/platform/win32/keyboard.h"
#include "pavix/platform/win32/messages.h"
#include "pavix/platform/win32/monitors.h"
#include "pavix/platform/win32/processes.h"
#include "pavix/platform/win32/raw_input.h"
#include "pavix/platform/win32/registry.h"
#include "pavix/platform/win32/runtime.h"
#include "pavix/platform/win32/shell.h"
#include "pavix/platform/win32/types.h"
#include "pavix/platform/win32/version.h"
#include "pavix/platform/win32/window_queries.h"
