/*
 * The MPU-401 UART in front of the on-board synthesizer: detection, UART mode, byte output,
 * and the interrupt routine that keeps incoming bytes in a 16-byte ring.
 */
#include "driver.h"

BOOLEAN MPU401Write(PUCHAR Port, BOOLEAN Command, UCHAR Byte) {
    for (ULONG Looks = 0; READ_PORT_UCHAR(Port + MPU_STATUS) & MPU_STATUS_NOT_READY; Looks++) {
        if (Looks >= 10000) return FALSE;
        KeStallExecutionProcessor(1);
    }
    WRITE_PORT_UCHAR(Port + (Command ? MPU_STATUS : MPU_DATA), Byte);
    return TRUE;
}

/* Waits up to 3,000 us for the status bit to clear. */
static BOOLEAN MPU401Wait(PUCHAR Port, UCHAR Bit) {
    for (ULONG Looks = 0; READ_PORT_UCHAR(Port + MPU_STATUS) & Bit; Looks++) {
        if (Looks >= 3000) return FALSE;
        KeStallExecutionProcessor(1);
    }
    return TRUE;
}

/* Resets the MPU-401 and looks for its acknowledge. */
BOOLEAN SoundMPU401Valid(PSOUND_HARDWARE pHw) {
    PUCHAR Port = pHw->MPUPortBase;
    if (Port == NULL || !MPU401Wait(Port, MPU_STATUS_NOT_READY)) return FALSE;
    WRITE_PORT_UCHAR(Port + MPU_STATUS, MPU_CMD_RESET);
    for (ULONG n = 0; n <= 3000; n++) {
        if (!MPU401Wait(Port, MPU_STATUS_NO_DATA)) return FALSE;
        if (READ_PORT_UCHAR(Port + MPU_DATA) == MPU_ACK) return TRUE;
    }
    return FALSE;
}

VOID SoundSetMPU401UARTMode(PSOUND_HARDWARE pHw) {
    if (pHw->MPUPortBase != NULL) MPU401Write(pHw->MPUPortBase, TRUE, MPU_CMD_UART);
}

/* Reads what the MPU-401 holds into the ring (at most 15 bytes per interrupt). */
BOOLEAN MPUISR(PKINTERRUPT Interrupt, PVOID Context) {
    (void)Interrupt;
    PCARD_INSTANCE pCard = (PCARD_INSTANCE)Context;
    PSOUND_HARDWARE pHw = &pCard->Hw;
    PUCHAR Port = pHw->MPUPortBase;
    if (Port == NULL) return FALSE;
    for (int n = 0; n < 15 && !(READ_PORT_UCHAR(Port + MPU_STATUS) & MPU_STATUS_NO_DATA); n++) {
        UCHAR Byte = READ_PORT_UCHAR(Port + MPU_DATA);
        /* The indices run freely and wrap at 256, so all 16 slots can hold a byte: the ring is
           full when they are 16 apart. A byte that finds it full is dropped. */
        if ((UCHAR)(pHw->MpuWrite - pHw->MpuRead) < MPU_RING_SIZE) {
            pHw->MpuRing[pHw->MpuWrite % MPU_RING_SIZE] = Byte;
            pHw->MpuWrite++;
        }
    }
    PDEVICE_OBJECT In = pCard->pDeviceObject[MPU401InDeviceIndex];
    if (pHw->MpuInputEnabled && In != NULL) IoRequestDpc(In, NULL, NULL);
    return TRUE;
}
