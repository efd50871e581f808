// The DirectShow filter base classes.
#pragma once
#include <windows.h>
#include <control.h>
#include <evcode.h>
#include <mmreg.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "wxutil.h"
#include "combase.h"
#include "reftime.h"
#include "mtype.h"
#include "amfilter.h"
#include "ctlutil.h"
#include "transfrm.h"
#include "transip.h"
#include "source.h"
#include "renbase.h"
#include "cprop.h"
#include "pstream.h"
#include "cmdqueue.h"

// Registers what the module lists in g_Templates, of which g_cTemplates entries count; a filter
// library defines both itself.
STDAPI AMovieDllRegisterServer();
STDAPI AMovieDllUnregisterServer();
// Handles the one filter that psetupdata describes, with bRegister choosing between adding and
// removing it.
STDAPI AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper* pIFM,
                                 BOOL bRegister);
