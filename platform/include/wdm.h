/* WDM drivers see the same kernel interface. */
#pragma once
#include <ntddk.h>
