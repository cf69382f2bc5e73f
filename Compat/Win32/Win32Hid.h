#pragma once
// The records of the HID parser library (hid.dll) that describe a device's
// controls and the values of one input report. Layouts follow the fields
// the input back-end reads.

#include "Compat/Win32/Win32Types.h"

typedef LONG NTSTATUS;
constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_LENGTH = NTSTATUS(0xC0110003u);

struct HIDP_BUTTON_CAPS
{
    WORD UsagePage;
    BOOL IsRange;
    struct
    {
        WORD UsageMin, UsageMax, DataIndexMin, DataIndexMax;
    } Range;
    struct
    {
        WORD Usage, DataIndex;
    } NotRange;
};

struct HIDP_VALUE_CAPS
{
    WORD UsagePage;
    BOOL IsRange;
    WORD BitSize;
    LONG LogicalMin;
    LONG LogicalMax;
    struct
    {
        WORD UsageMin, UsageMax, DataIndexMin, DataIndexMax;
    } Range;
    struct
    {
        WORD Usage, DataIndex;
    } NotRange;
};

struct HIDP_DATA
{
    WORD DataIndex;
    WORD Reserved;
    union
    {
        uint32_t RawValue;
        bool On;
    };
};
