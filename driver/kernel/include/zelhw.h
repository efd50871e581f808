/*
 * The card's hardware as the driver programs it: the plug-and-play configuration port, the
 * DSP host port, the shared-memory window with its queues and job descriptors, the DSP
 * commands and messages, and the MPU-401 UART.
 */
#pragma once

/* Configuration port: index register at the base, data register at base + 1. */
#define CFG_PORT_COUNT 3
#define CFG_REG_LOGICAL_DEVICE 0x07
#define CFG_REG_ACTIVATE 0x30
#define CFG_REG_MEM_HIGH 0x40
#define CFG_REG_MEM_LOW 0x41
#define CFG_REG_MEM_CONTROL 0x42
#define CFG_REG_IO0_HIGH 0x60
#define CFG_REG_IO0_LOW 0x61
#define CFG_REG_IO1_HIGH 0x62
#define CFG_REG_IO1_LOW 0x63
#define CFG_REG_IRQ 0x70
#define CFG_REG_IRQ_TYPE 0x71
#define CFG_LOGICAL_DSP 0
#define CFG_LOGICAL_MPU 1

/* DSP host port: 16 byte registers. */
#define HOST_PORT_COUNT 16
#define HOST_INT_CONTROL 0 /* bit 0 interrupt enable, bit 1 opens the interrupt map */
#define HOST_COMMAND 1     /* write: command; read: bit 7 busy */
#define HOST_STATUS 2      /* bit 0 word waiting for the host, bit 1 transmit empty */
#define HOST_CONTROL 4     /* 0 reset; 2 + bank run; read after 0: board information */
#define HOST_DATA_HIGH 5
#define HOST_DATA_MID 6
#define HOST_DATA_LOW 7 /* reading it acknowledges the interrupt */
#define HOST_INT_MAP 9
#define HOST_INT_ENABLE 0x01
#define HOST_INT_MAP_OPEN 0x02
#define HOST_STATUS_WORD_WAITING 0x01
#define HOST_STATUS_TRANSMIT_EMPTY 0x02
#define HOST_COMMAND_BUSY 0x80
#define HOST_DSP_READY 0x12
#define HOST_RUN 2

#define HOST_WORD_POLLS 20000
#define HOST_COMMAND_POLLS 40000

/* Shared memory: a 32 KB window showing one of two banks. Offset o of bank 0 is DSP word
   address 0x4000 + o / 2, of bank 1 0x8000 + o / 2. */
#define SMA_SIZE 0x8000
#define SMA_BANK0_DSP 0x4000
#define SMA_BANK1_DSP 0x8000

#define SMA_PLAY_BUFFER_SIZE 9216
#define SMA_RECORD_BUFFER_SIZE 8190
#define SMA_PLAY_JOBS 0x6C00
#define SMA_RECORD_JOBS 0x6C30
#define SMA_JOB_SIZE 16
#define SMA_PLAY_QUEUE 0x7F00
#define SMA_RECORD_QUEUE 0x7F08
#define SMA_MIDIOUT_QUEUE 0x7F10
#define SMA_MIDIIN_QUEUE 0x7F18
#define SMA_MESSAGE_QUEUE 0x7F20
#define SMA_PLAY_REMAINING 0x7F40
#define SMA_RECORD_REMAINING 0x7F42
#define SMA_OUT_LEVEL_LEFT 0x7F44
#define SMA_OUT_LEVEL_RIGHT 0x7F46
#define SMA_MONITOR_LEVEL_LEFT 0x7F48
#define SMA_MONITOR_LEVEL_RIGHT 0x7F4A
#define SMA_DSP_STATUS 0x7F6A
#define SMA_CALIBRATION_MODE 0x7F6C
#define SMA_MAGIC 0x7F6E
#define SMA_INPUT_PEAK_LEFT 0x7F70
#define SMA_INPUT_PEAK_RIGHT 0x7F72
#define SMA_MIC_LEVEL 0x7F74  /* bytes: channel bit 0, channel bit 1 */
#define SMA_LINE_LEVEL 0x7F78 /* bytes: channel bit 1, channel bit 0 */
#define SMA_AUX_LEVEL 0x7F7A  /* bytes: channel bit 0, channel bit 1 */
#define SMA_CALIBRATION_RATE 0x7F86
#define SMA_OUT_PEAK_LEFT 0x7F9C
#define SMA_OUT_PEAK_RIGHT 0x7F9E
#define SMA_DAT_FITTED 0x7FB0
#define SMA_DAT_STATUS 0x7FB2
#define SMA_DAT_RECV_RATE 0x7FB6
#define SMA_DAT_SET_RATE 0x7FBC

/* Queue header: 16-bit start (DSP word address), last index, head, tail. */
#define QUEUE_START 0
#define QUEUE_LAST 2
#define QUEUE_HEAD 4
#define QUEUE_TAIL 6
#define PLAY_QUEUE_START 0x7600
#define RECORD_QUEUE_START 0x7618
#define MIDIOUT_QUEUE_START 0x7630
#define MIDIIN_QUEUE_START 0x7830
#define MESSAGE_QUEUE_START 0x7C30
#define JOB_QUEUE_LAST 23
#define MIDIOUT_QUEUE_LAST 511
#define MIDIIN_QUEUE_LAST 1023
#define MESSAGE_QUEUE_LAST 719

/* Job descriptor words (byte offsets). */
#define JOB_BUFFER 0
#define JOB_BYTES 2
#define JOB_ONE 4
#define JOB_BITS 6
#define JOB_CHANNELS 8
#define JOB_RATE 10
#define JOB_ID 12
#define JOB_STATE 14
#define JOB_STATE_FREE 0
#define JOB_STATE_BUSY 1
#define JOB_STATE_QUEUED 2
#define JOB_STATE_RECORDED 4
#define JOB_STATE_CLAIMED 8
#define JOB_ID_RECORD 0x100

/* DSP commands. */
#define DSP_CMD_PLAY 0x92
#define DSP_CMD_STOP_PLAY 0x93
#define DSP_CMD_RECORD 0x96
#define DSP_CMD_STOP_RECORD 0x97
#define DSP_CMD_MIDI_IN_START 0x98
#define DSP_CMD_MIDI_IN_STOP 0x99
#define DSP_CMD_MIDI_OUT 0x9A
#define DSP_CMD_MIDI_OUT_RECOVER 0x9B
#define DSP_CMD_HOST_WORD 0x9C

/* Host-word sub-commands. */
#define DSP_SUB_RECORD_ADC 0
#define DSP_SUB_CLEAR_PEAKS 1
#define DSP_SUB_LINE_LEVEL 2
#define DSP_SUB_AUX_LEVEL 3
#define DSP_SUB_RECORD_SYNTH 4
#define DSP_SUB_RECORD_DAT 5
#define DSP_SUB_MIC_LEVEL 6
#define DSP_SUB_SELECT_DAT 7
#define DSP_SUB_SYNTH_48K 8
#define DSP_SUB_SYNTH_44K 9
#define DSP_SUB_DAT_RATE 10

/* DSP messages: type in the high byte. */
#define DSP_MSG_PLAY_DONE 0
#define DSP_MSG_RECORD_DONE 1
#define DSP_MSG_COMMAND_DONE 2
#define DSP_MSG_DAT_CHANGED 3
#define DSP_MSG_MIDI_INPUT 14
#define DSP_MSG_PLAY_END 15

/* MIDI output queue words. */
#define MIDI_WORD_ROUTE_ANNOUNCE 0xFE00
#define MIDI_WORD_ROUTE_SET 0xFF00
#define MIDI_WORD_F7_REPORT 0x02F7
#define MIDI_ROUTE_OUT_HEADER 1
#define MIDI_ROUTE_OUT_EXTERNAL 2
#define MIDI_ROUTE_IN_HEADER 4

/* MPU-401: data at the base, status and command at base + 1. */
#define MPU_PORT_COUNT 2
#define MPU_DATA 0
#define MPU_STATUS 1
#define MPU_STATUS_NOT_READY 0x40
#define MPU_STATUS_NO_DATA 0x80
#define MPU_CMD_RESET 0xFF
#define MPU_CMD_UART 0x3F
#define MPU_ACK 0xFE
