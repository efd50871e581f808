/* kernel32: the base services, one part per area. */
#pragma once
#include <windef.h>
#include <winerror.h>
#include <zel/winbase_core.h>
#include <zel/winbase_sync.h>
#include <zel/winbase_file.h>
#include <zel/winbase_device.h>
#include <zel/winbase_profile.h>
#include <zel/winbase_module.h>
#include <zel/winbase_misc.h>
#include <zel/winbase_process.h>
