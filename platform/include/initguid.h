/* Identifiers are inline constants here (see guiddef.h), so nothing changes with INITGUID. */
#pragma once
#include <guiddef.h>
