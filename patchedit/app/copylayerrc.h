// Resource numbers of the copy-layer dialog.
#pragma once

#define IDD_COPY_LAYER 307
#define IDC_COPY_SYNTH_BANK 1350
#define IDC_COPY_SCRATCH_BANK 1351
#define IDC_COPY_PROGRAMS 1352
#define IDC_COPY_LAYERS 1005
#define IDS_CREATE_NEW_LAYER 330
#define IDS_COPY_LAYER_FROM 331
