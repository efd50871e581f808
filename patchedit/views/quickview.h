/*
 * The texts of the Quick Patch View: a program, keymap or sample header with every field of
 * its block named, one field a line. The dialog shows them in its edit field.
 */
#pragma once
#include <afx.h>

#include "keymap.h"
#include "program.h"
#include "samplehdr.h"

/* The view's text buffer holds 64,000 characters; lines that do not fit are left out. */
#define QUICK_VIEW_CAPACITY 64000

CStringA QuickViewProgramText(const CZelProgram& program);
CStringA QuickViewKeymapText(const CZelKeymap& keymap);
CStringA QuickViewSampleHdrText(const CZelSampleHdr& header);
