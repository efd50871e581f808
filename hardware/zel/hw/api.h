// Export marker of the simulated hardware library (built with hidden visibility).
#pragma once

#define ZEL_HW_API __attribute__((visibility("default")))
