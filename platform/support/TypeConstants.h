// Type codes of typed values: message fields, file attributes, resources.
#pragma once

#include "platform/support/SupportDefs.h"

// PrefsClass hands these codes to each attribute write and read, so they are part of the stored
// format. ReadString compares the stored code with B_STRING_TYPE, for one, so other letters there
// would make strings already saved read as missing. The letters need not match the name:
// B_INT32_TYPE is "LONG".
constexpr type_code B_ANY_TYPE = MakeTypeCode("ANYT");
constexpr type_code B_BOOL_TYPE = MakeTypeCode("BOOL");
constexpr type_code B_INT8_TYPE = MakeTypeCode("BYTE");
constexpr type_code B_INT16_TYPE = MakeTypeCode("SHRT");
constexpr type_code B_INT32_TYPE = MakeTypeCode("LONG");
constexpr type_code B_UINT32_TYPE = MakeTypeCode("ULNG");
constexpr type_code B_INT64_TYPE = MakeTypeCode("LLNG");
constexpr type_code B_FLOAT_TYPE = MakeTypeCode("FLOT");
constexpr type_code B_DOUBLE_TYPE = MakeTypeCode("DBLE");
constexpr type_code B_POINT_TYPE = MakeTypeCode("BPNT");
constexpr type_code B_RECT_TYPE = MakeTypeCode("RECT");
constexpr type_code B_RGB_COLOR_TYPE = MakeTypeCode("RGBC");
constexpr type_code B_STRING_TYPE = MakeTypeCode("CSTR");
constexpr type_code B_MIME_STRING_TYPE = MakeTypeCode("MIMS");
// PrefsClass stores flattened messages under this code too, not under B_MESSAGE_TYPE.
constexpr type_code B_RAW_TYPE = MakeTypeCode("RAWT");
constexpr type_code B_REF_TYPE = MakeTypeCode("RREF");
constexpr type_code B_POINTER_TYPE = MakeTypeCode("PNTR");
constexpr type_code B_MESSAGE_TYPE = MakeTypeCode("MSGG");
