/* OLE controls: property pages and their status codes. */
#pragma once
#include <ocidl.h>
